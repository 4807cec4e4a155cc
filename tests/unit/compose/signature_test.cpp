/*
 * Checks how signature files are named, chosen, converted and expanded, and how the glossary is
 * stored and searched. The fixture makes a temporary directory the user's home, so a test sets the
 * scene by writing files there and then calls the function that looks for them. Signatures are
 * read both directly and through write_message, which picks the file from the record's set and the
 * kind of copy.
 */
#include "compose/signature.h"

#include <gtest/gtest.h>

#include "compose/glossary.h"
#include "compose/message_writer.h"
#include "platform/fs.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "temp_dir.h"

namespace dm {
namespace {

// The home directory starts out empty, so a signature, name list or quotations file exists only if
// the test has made it.
class Signature : public ::testing::Test {
protected:
    void SetUp() override {
        if (!resources().is_open()) open_resources(test::program_dir(), "");
        settings() = settings_record{};
        settings().charset = "ISO-8859-1";
        identity().home_dir = dir.path();
    }
    test::temp_dir dir;
    test::recording_host host;
};

TEST_F(Signature, FileNamesPerTransportAndSet) {
    // Sets count from 0 here, and the number in the name is one higher, with none for set 0. The
    // stem keeps to eight characters: LOCALSIG with a 2 added would have nine, so its G gives way
    // and the result is LOCALSI2.
    struct { int transport, set; const char* name; } cases[] = {
        {transport_local, 0, "LOCALSIG.DMS"}, {transport_mhs, 0, "MHSSIG.DMS"},
        {transport_internet, 0, "INETSIG.DMS"}, {transport_local, 1, "LOCALSI2.DMS"},
        {transport_internet, 2, "INETSIG3.DMS"}, {transport_mhs, 8, "MHSSIG9.DMS"},
    };
    for (const auto& c : cases) EXPECT_EQ(signature_file_name(c.transport, c.set), c.name);
}

// The writer takes the record's set for the copy's transport: the local
// copy gets the local file, the Internet copy nothing when that set has no
// Internet file.
TEST_F(Signature, EachCopyGetsItsTransportsFile) {
    // This is the local file of set 2, while the next one is the Internet file of set 0.
    dir.write("LOCALSI3.DMS", "-- \r\nAnn, room 12\r\n");
    dir.write("INETSIG.DMS", "-- \r\nAnn Smith, example.com\r\n");
    outgoing_record r;
    r.to = "bob";
    r.has_body = true;
    r.body = "Hello\n";
    r.signature = 2;
    // Writes the message into a string and cuts off the headers at the first blank line, leaving
    // the body and any signature.
    auto write = [&](bool internet) {
        std::string out;
        string_sink sink(out);
        writer_params p;
        p.sender = "ann";
        p.internet = internet;
        EXPECT_TRUE(write_message(r, sink, p));
        return out.substr(out.find("\n\n") + 2);
    };
    EXPECT_EQ(write(false), "Hello\n-- \nAnn, room 12\n");
    // INETSIG.DMS exists but belongs to set 0; a missing file in set 2 must not fall back to it.
    EXPECT_EQ(write(true), "Hello\n");
    r.signature = 0;
    EXPECT_EQ(write(true), "Hello\n-- \nAnn Smith, example.com\n");
    // The flag wins although set 0 has an Internet file.
    r.no_signature = true;
    EXPECT_EQ(write(true), "Hello\n");
}

TEST_F(Signature, TildeBangIsARandomQuotation) {
    // A quotations container as the resource compiler makes it.
    std::string src = dir.write("q.dmr", "@item 0 identity\n231\nQuotes\n@item 1 message\nQuote one\n@item 2 message\nQuote two\n");
    std::string cmd = test::program_dir() + "/dmrc compile " + dir.file("RQUOTES.DMS") + " " + src;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    dir.write("LOCALSIG.DMS", "Ann ~! Smith ~x\n");
    auto text = signature_text(transport_local, 0);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->rfind("Ann ", 0) == 0);
    EXPECT_NE(text->find(" Smith ~x\n"), std::string::npos);
    // Cuts out what replaced the "~!": 4 characters of "Ann " in front and 10 of " Smith ~x" with
    // its line end behind. The unknown "~x" stays as typed.
    std::string quote = text->substr(4, text->size() - 4 - 10);
    EXPECT_TRUE(quote == random_quotation(1) || quote == random_quotation(2) || quote.empty()) << quote;
    EXPECT_NE(random_quotation(1), random_quotation(2));
    EXPECT_FALSE(signature_text(transport_mhs, 0));
}

TEST_F(Signature, NamesAreKeptInSignames) {
    EXPECT_EQ(signature_name(3), "Signature set 3");
    ASSERT_TRUE(set_signature_name(2, "Work"));
    // The second call must keep the name stored by the first, as both share one file.
    ASSERT_TRUE(set_signature_name(5, "Club"));
    EXPECT_EQ(signature_name(2), "Work");
    EXPECT_EQ(signature_name(5), "Club");
    EXPECT_EQ(signature_name(1), "Signature set 1");
    // The file holds one name per line, so a name with a line break would shift the sets after it.
    EXPECT_FALSE(set_signature_name(1, "two\nlines"));
    EXPECT_EQ(read_file(dir.file("SIGNAMES.DM")).value_or(""), "\r\nWork\r\n\r\n\r\nClub\r\n\r\n\r\n\r\n\r\n");
}

// The editor stores the files in OEM; the message text gets ANSI. An empty
// text means no file, so that transport gets no signature.
TEST_F(Signature, SavedTextsReadBackInTheMessagesSet) {
    // Byte 82 is an e with acute accent in the OEM set and E9 is the same letter in ISO-8859-1,
    // the charset chosen in SetUp.
    ASSERT_TRUE(save_signature_file(transport_mhs, 1, "Caf\x82\n~!"));
    EXPECT_EQ(read_file(dir.file("MHSSIG2.DMS")).value_or(""), "Caf\x82\r\n~!");
    EXPECT_EQ(signature_file_text(transport_mhs, 1).value_or(""), "Caf\x82\r\n~!");
    EXPECT_EQ(signature_text(transport_mhs, 1).value_or(""), "Caf\xE9\n");  // no quotations file
    ASSERT_TRUE(save_signature_file(transport_mhs, 1, ""));
    EXPECT_FALSE(file_exists(dir.file("MHSSIG2.DMS")));
    // Deleting a file that is already gone still counts as success.
    EXPECT_TRUE(save_signature_file(transport_mhs, 1, ""));
}

TEST_F(Signature, GlossaryFileRoundTripAndExpansion) {
    std::vector<glossary_entry> entries = {{"sig", "Best regards,\nAnn"}, {"addr", "12 High Street"}};
    std::string bytes = encode_glossary(entries);
    // The second literal is split because the a and d of "addr" are hexadecimal digits and would
    // be read as part of the escape.
    EXPECT_EQ(bytes, "\x16\x16sig\nBest regards,\nAnn\x16\n\n\x16\x16" "addr\n12 High Street\x16\n\n");
    EXPECT_EQ(decode_glossary("junk line\n" + bytes), entries);

    glossary_expansion e;
    // The word ending at the cursor is looked up. Here it spans 8 to 11, and only that range is
    // replaced.
    std::string text = "Thanks.\nsig";
    EXPECT_EQ(expand_abbreviation(entries, text, text.size(), e), expansion_result::expanded);
    EXPECT_EQ(text.substr(0, e.start) + e.replacement + text.substr(e.end), "Thanks.\nBest regards,\nAnn");
    EXPECT_EQ(expand_abbreviation(entries, "Sig", 3, e), expansion_result::not_found);
    EXPECT_EQ(expand_abbreviation(entries, "x ", 2, e), expansion_result::no_word);

    std::string file = dir.write("lines.txt", "one\r\ntwo\r\n");
    EXPECT_EQ(glossary_insertion("before ~?" + file + "~after ~z"), "before one\ntwo\nafter ~z");

    sort_glossary(entries);
    EXPECT_EQ(entries.front().abbreviation, "addr");
    // Returns where a new entry belongs, or -1 if the abbreviation exists. "Sig" is no duplicate
    // of "sig", yet it sorts after "addr", where plain byte order would put the capital first.
    EXPECT_EQ(glossary_insert_position(entries, "b"), 1);
    EXPECT_EQ(glossary_insert_position(entries, "sig"), -1);
    EXPECT_EQ(glossary_insert_position(entries, "Sig"), 1);
    ASSERT_TRUE(save_glossary(entries));
    EXPECT_EQ(load_glossary(), entries);
}

}  // namespace
}  // namespace dm
