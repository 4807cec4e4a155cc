/*
 * Checks that message parts come out right when they are decoded to a sink, saved to a file or
 * turned into messages of their own. Most tests parse a stored message first and then pass the
 * same source on with the part, since the decoding calls read the body from there. mime_save_body
 * takes the source alone. The expected bytes of a part lie beside its message, in a file named
 * after the message and the part number.
 */
#include "mime/mime_body.h"

#include <gtest/gtest.h>

#include "mime_test_env.h"
#include "platform/fs.h"
#include "recording_host.h"

namespace dm {
namespace {

class MimeBody : public ::testing::Test {
protected:
    void SetUp() override { test::use_program_files(); }
    static std::string fixture(const std::string& name) { return *read_file(test::fixture("mime/" + name)); }

    // Follows a dotted path of indexes counted from 0: "0.1" is the second part of the first part
    // of top. The pointer leads into top's own tree, so top has to outlive it. An index that does
    // not exist makes at() throw, which fails the test.
    static const mime_part* find(const mime_part& top, const std::string& number) {
        const mime_part* p = &top;
        std::size_t pos = 0;
        for (;;) {
            auto dot = number.find('.', pos);
            // At the last number dot is npos, and substr cuts the oversized length down to the
            // rest of the text.
            int n = std::stoi(number.substr(pos, dot - pos));
            p = &p->parts.at(static_cast<std::size_t>(n));
            if (dot == std::string::npos) return p;
            pos = dot + 1;
        }
    }
};

// Every part of every fixture decodes to the bytes its sender encoded.
TEST_F(MimeBody, FixturePartsDecodeToTheirBytes) {
    const std::pair<const char*, const char*> parts[] = {
        {"mixed.eml", "0.0"}, {"mixed.eml", "0.1"}, {"mixed.eml", "1"}, {"mixed.eml", "2"},
        {"mixed.eml", "3"},   {"binhex.eml", "1"},  {"uuencode.eml", "0"},
    };
    for (auto [file, number] : parts) {
        std::string msg = fixture(file);
        memory_source src(msg);
        mime_part top;
        // The tree form is needed here: "0.0" and "0.1" lie inside a nested multipart, which
        // mime_parse_message would leave unopened.
        ASSERT_TRUE(mime_parse_tree(src, top));
        const mime_part* p = find(top, number);
        std::string out;
        string_sink sink(out);
        body_options raw;
        // With the conversion on, text parts would come out in local characters and no longer
        // match the bytes that the sender encoded.
        raw.convert_charset = false;
        EXPECT_TRUE(mime_decode_body(src, *p, sink, raw)) << file << " " << number;
        EXPECT_EQ(out, fixture(std::string(file) + ".decoded" + number)) << file << " " << number;
    }
}

TEST_F(MimeBody, TextPartsBecomeLocalCharacters) {
    std::string msg = fixture("mixed.eml");
    memory_source src(msg);
    mime_part top;
    mime_parse_tree(src, top);
    std::string out;
    string_sink sink(out);
    mime_decode_body(src, top.parts[0].parts[0], sink);
    // The expected text is 37 bytes, one for each character, because the output is in the local
    // set: 0x97 is a dash, 0x93 and 0x94 are curly quotes.
    EXPECT_EQ(out.substr(0, 37), "Gr\xfc\xdf" "e aus K\xf6ln \x97 \x93quoted\x94 text, na\xefve");
}

TEST_F(MimeBody, SavesASinglePartBodyWithItsHeaders) {
    std::string msg = fixture("latin1.eml");
    memory_source src(msg);
    test::temp_dir dir;
    std::string out = dir.file("body.txt");
    // With true the file holds the headers, an empty line and the body, in CR LF lines; with
    // false, as below, the body alone in LF lines.
    ASSERT_TRUE(mime_save_body(src, out, true));
    std::string saved = *read_file(out);
    EXPECT_EQ(saved.substr(0, 21), "From: x@example.org\r\n");
    EXPECT_NE(saved.find("\r\n\r\n\xc7" "a va tr\xe8s bien, merci.\r\n"), std::string::npos);

    // An empty name asks for a temporary file. The call fills in the name, and removing the file
    // is left to the caller.
    std::string temp;
    ASSERT_TRUE(mime_save_body(src, temp, false));
    EXPECT_EQ(*read_file(temp), "\xc7" "a va tr\xe8s bien, merci.\n");
    ::unlink(temp.c_str());

    std::string multi = fixture("mixed.eml");
    memory_source msrc(multi);
    std::string none;
    EXPECT_FALSE(mime_save_body(msrc, none, true)) << "a multipart message has no single body";
    EXPECT_TRUE(none.empty());
    // src is still the single-part message that was saved above, so the missing directory is the
    // only cause of this failure.
    std::string bad = dir.file("no/such/dir/x");
    EXPECT_FALSE(mime_save_body(src, bad, false));
}

TEST_F(MimeBody, PartBecomesAMessageOfItsOwn) {
    std::string msg = fixture("mixed.eml");
    memory_source src(msg);
    mime_part top;
    mime_parse_message(src, top);
    test::temp_dir dir;
    std::string path;
    std::uint64_t size = 0;
    // The new message takes over outer headers such as Subject, with the part's own Content-Type
    // in place of the multipart's. path and size are results: the file made in the given directory
    // and its length in bytes.
    ASSERT_TRUE(mime_part_to_message(src, top.parts[1], dir.path(), path, size));
    EXPECT_EQ(extension_of(path), ".TMP");
    std::string copy = *read_file(path);
    EXPECT_EQ(size, copy.size());
    EXPECT_NE(copy.find("Subject: =?UTF-8?B?"), std::string::npos);
    EXPECT_EQ(copy.find("boundary="), std::string::npos) << "the multipart's Content-Type and its continuation go";
    EXPECT_NE(copy.find("Content-Type: application/pdf\r\n"), std::string::npos);
    // The copy is a message whose body decodes like the part did.
    memory_source again(copy);
    std::string saved;
    ASSERT_TRUE(mime_save_body(again, saved, false));
    EXPECT_EQ(*read_file(saved), fixture("mixed.eml.decoded1"));
    ::unlink(saved.c_str());

    // A digest's embedded message keeps only its own headers.
    std::string digest = fixture("digest.eml");
    memory_source dsrc(digest);
    mime_part d;
    mime_parse_message(dsrc, d);
    ASSERT_TRUE(mime_part_to_message(dsrc, d.parts[1], dir.path(), path, size));
    // The whole file is compared, so a header taken over from the digest, as wanted for the
    // ordinary part above, would fail here.
    EXPECT_EQ(*read_file(path), "From: =?ISO-8859-1?Q?Ren=E9?= <rene@example.net>\r\nSubject: Second message\r\n\r\nBody two.\r\n");
}

}  // namespace
}  // namespace dm
