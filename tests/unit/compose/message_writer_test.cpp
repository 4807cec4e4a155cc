/*
 * Runs outgoing records through the message writer and inspects the text it produces. The fixture
 * fixes the character set, MIME use and domain, and its helpers write a record to a string, attach
 * files from a temporary directory and pick headers out again. Some tests look at the text
 * directly, while others read it back with the program's own MIME parser or with Python, so that
 * an error shared by writer and parser can still show. Header text goes in as OEM and body text as
 * ANSI, which is why the same letter appears under two byte values.
 */
#include "compose/message_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "mime/mime_body.h"
#include "mime/mime_part.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "temp_dir.h"

namespace dm {
namespace {

// The record starts empty for each test and is filled by it; settings and identity are
// process-wide, so SetUp resets the settings and sets the domain every time.
class MessageWriter : public ::testing::Test {
protected:
    void SetUp() override {
        if (!resources().is_open()) open_resources(test::program_dir(), "");
        settings() = settings_record{};
        settings().charset = "ISO-8859-1";
        settings().use_mime = true;
        identity().domain = "example.org";
    }

    // Writes in internet form with a fixed sender. Without a list the writer takes the recipients
    // from the record's own fields; bcc asks for the copy in which the Bcc header is shown.
    std::string write(const outgoing_record& r, bool bcc = false, const recipient_list* list = nullptr) {
        std::string out;
        string_sink sink(out);
        writer_params p;
        p.sender = "\"Ann \x82l\x8Ave\" <ann@example.org>";  // OEM: e acute, e grave
        p.recipients = list;
        p.bcc_copy = bcc;
        p.internet = true;
        EXPECT_TRUE(write_message(r, sink, p));
        return out;
    }

    // Creates the file and appends it to the record, making the attachment list on first use.
    // Attachments are written in the order of these calls, which later checks by part number rely
    // on.
    std::string add_file(const std::string& name, const std::string& bytes,
                         attachment_encoding enc = attachment_encoding::program_decides) {
        std::string path = dir.write(name, bytes);
        if (!record.attachments) record.attachments = std::make_shared<attachment_list>();
        attachment_entry a;
        a.path = path;
        a.encoding = enc;
        record.attachments->append(a);
        return path;
    }

    // Answers the first line of a header's value, without any continuation lines, or an empty
    // string if the header is missing.
    static std::string header(std::string_view msg, std::string_view name) {
        std::string key = "\n" + std::string(name) + ": ";
        // The added line break lets the key match on the very first line too, and shifts positions
        // by one. In "To: a" the key of 5 characters is found at 0, and the value starts at 0 + 5
        // - 1 = 4 of the message.
        std::size_t at = ("\n" + std::string(msg)).find(key);
        if (at == std::string::npos) return {};
        std::size_t end = msg.find('\n', at);
        return std::string(msg.substr(at + key.size() - 1, end - (at + key.size() - 1)));
    }

    // Keeps the line break of the last header but not the blank line. Without a blank line, npos +
    // 1 wraps to 0 and the answer is empty.
    static std::string headers_of(std::string_view msg) { return std::string(msg.substr(0, msg.find("\n\n") + 1)); }

    test::temp_dir dir;
    outgoing_record record;
};

// The same 5000 bytes on each call, beginning 0x00, 0xEF, 0xDE, so that the content has a NUL and
// bytes above 127 and must be encoded to survive.
std::string binary_bytes() {
    std::string b;
    for (int i = 0; i < 5000; ++i) b += static_cast<char>((i * 7919 + i / 3) & 0xFF);
    return b;
}

TEST_F(MessageWriter, HeadersAreRfc5322) {
    record.to = "bob@x.org";
    record.subject = "Caf\x82 menu";  // OEM e acute
    record.has_body = true;
    record.body = "Hello\n";
    std::string m = write(record);
    EXPECT_EQ(header(m, "To"), "bob@x.org");
    EXPECT_EQ(header(m, "MIME-Version"), "1.0");
    // OEM 0x82 has to be converted to 0xE9 before it is encoded, hence =E9. Only the start of the
    // value is compared.
    EXPECT_EQ(header(m, "Subject").rfind("=?ISO-8859-1?Q?Caf=E9_menu?=", 0), 0u) << header(m, "Subject");
    // Only the display name is encoded; the address in angle brackets must stay readable as it is.
    EXPECT_NE(header(m, "From").find("=?"), std::string::npos);
    EXPECT_NE(header(m, "From").find("<ann@example.org>"), std::string::npos);
    // The machine's own zone, not "+0000" for an empty setting.
    std::time_t now = std::time(nullptr);
    std::string date = header(m, "Date");
    EXPECT_EQ(date.substr(date.size() - 5), zone_offset(now));
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    // POSIX TZ values count hours west of Greenwich, the reverse of a mail header: EST5 gives
    // -0500 and IST-5:30 gives +0530. The second also shows that minutes are kept.
    EXPECT_EQ(zone_offset(now), "-0500");
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    EXPECT_EQ(zone_offset(now), "+0530");
    ::unsetenv("TZ");
    ::tzset();
    std::string id = header(m, "Message-ID");
    EXPECT_EQ(id.front(), '<');
    EXPECT_NE(id.find("@example.org>"), std::string::npos);
    // The set drops duplicates, so 200 entries prove that ids made in quick succession all differ.
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) ids.insert(new_message_id());
    EXPECT_EQ(ids.size(), 200u);
    EXPECT_EQ(header(m, "Content-Transfer-Encoding"), "7bit");
    EXPECT_EQ(header(m, "X-Mailer"), "Dovrel Mail for Linux (v2.31)");
}

TEST_F(MessageWriter, DateTextYears) {
    // Two-digit years turn over at 80: 79 is 2079 and 80 is 1980. The weekday is taken from the
    // record and not worked out from the date, so 5 gives Fri in both years.
    date_record d{.year = 79, .month = 3, .day = 9, .hour = 8, .minute = 5, .second = 7, .weekday = 5};
    EXPECT_EQ(date_text(d), "Fri, 9 Mar 2079 08:05:07");
    d.year = 80;
    EXPECT_EQ(date_text(d), "Fri, 9 Mar 1980 08:05:07");
}

// CR, LF, NUL and other control characters in any field that reaches a
// header line become blanks: no field can add a line or end the headers.
TEST_F(MessageWriter, ControlCharactersNeverReachAHeader) {
    using namespace std::string_literals;
    // The s suffix keeps the text after the embedded NUL; a plain literal converted to a string
    // would end there.
    const std::string evil_text = "x\r\nBcc: victim@evil.org\n\nbody\0\x1b\x7f"s;
    recipient_list list;
    for (std::uint32_t role : {role_to, role_cc, role_bcc}) {
        recipient_entry e;
        e.address = "a@b.org";
        e.typed = "\"N" + evil_text + "\" <a@b.org>";
        e.flags_word = role;
        list.append(e);
    }
    record.subject = evil_text;
    record.reply_to = evil_text;
    record.to_override.clear();
    record.tag_name = evil_text;
    record.confirm_reading = true;
    record.confirm_delivery = true;
    record.extra_headers = std::make_shared<line_list>();
    record.extra_headers->append("X-Extra: " + evil_text);
    settings().organisation = evil_text;
    record.has_body = true;
    record.body = "text\n";
    // The first three characters are x, CR and LF, so the name on disk itself holds a line break,
    // besides the hostile send name and type set below.
    add_file("n" + evil_text.substr(0, 3) + ".bin", binary_bytes());
    record.attachments->first()->item->send_name = "f" + evil_text;
    record.attachments->first()->item->type_text = evil_text;

    // The first pass takes recipients from the list, the second from the record's text fields, so
    // both ways into the address headers are covered. The Bcc copy is asked for so that the Bcc
    // header is written too.
    for (bool with_list : {true, false}) {
        if (!with_list) {
            record.to = evil_text;
            record.cc = evil_text;
            record.bcc = evil_text;
        }
        std::string m = write(record, true, with_list ? &list : nullptr);
        std::string h = headers_of(m);
        for (char c : h) EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 32) << int(c);
        // Every header line is a field or a continuation.
        std::size_t start = 0;
        // The text ends with a line break, so the loop stops before it would look at an empty line
        // after the last header.
        while (start < h.size() - 1) {
            std::size_t end = h.find('\n', start);
            std::string line = h.substr(start, end - start);
            EXPECT_TRUE(line[0] == ' ' || line[0] == '\t' || line.find(':') != std::string::npos) << line;
            // A genuine Bcc line is allowed here, but it begins with the entered text and not with
            // the address hidden behind the line break.
            EXPECT_NE(line.rfind("Bcc: victim", 0), 0u) << line;
            start = end + 1;
        }
        // The attachment's part header is clean too.
        std::size_t part = m.find("Content-Disposition: attachment");
        ASSERT_NE(part, std::string::npos);
        std::string ph = m.substr(part, m.find("\n\n", part) - part);
        for (char c : ph) EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 32) << int(c);
        EXPECT_EQ(ph.find("victim@evil.org\n\n"), std::string::npos);
    }
    settings().organisation.clear();
}

TEST_F(MessageWriter, RecipientListsByRoleAndBccOnlyInBccCopy) {
    recipient_list list;
    auto add = [&](const char* a, std::uint32_t flags) {
        recipient_entry e;
        e.address = a;
        e.flags_word = flags;
        list.append(e);
    };
    add("bob@x.org", role_to);
    add("carol", role_to);
    add("dave@x.org", role_cc);
    add("hidden@x.org", role_bcc);
    // A suppressed recipient stays in the list but appears in no header, although its role is To.
    add("quiet@x.org", role_to | flag_suppressed);
    record.has_body = true;
    record.body = "b\n";
    std::string m = write(record, false, &list);
    EXPECT_NE(m.find("To: bob@x.org,\n              carol@example.org\n"), std::string::npos) << m;
    EXPECT_EQ(header(m, "Cc"), "dave@x.org");
    EXPECT_EQ(header(m, "Bcc"), "");
    EXPECT_EQ(m.find("quiet"), std::string::npos);
    // The same list shows its hidden recipient only when the Bcc copy is written.
    EXPECT_EQ(header(write(record, true, &list), "Bcc"), "hidden@x.org");

    // Local copies break the list only after 55 characters.
    std::string local;
    string_sink sink(local);
    recipient_list many;
    for (int i = 0; i < 12; ++i) {
        recipient_entry e;
        e.address = "user" + std::to_string(i);
        e.flags_word = role_to;
        many.append(e);
    }
    // With the last argument false, names stay as they are, without a domain. The twelve names and
    // their separators make 84 characters, so the line has to be broken at least once.
    write_recipient_list(sink, &many, role_to, false);
    EXPECT_EQ(local.substr(0, local.find('\n')).rfind("user0, user1, ", 0), 0u);
    EXPECT_NE(local.find(",\n              user"), std::string::npos);
}

// What the writer produces reads back through the program's own MIME
// parser: the text and every attachment's bytes, whatever its encoding.
TEST_F(MessageWriter, RoundTripThroughTheMimeParser) {
    // The first line is longer than a mail line may be, and the equals sign is the escape
    // character of quoted-printable; both must come back unchanged after decoding.
    const std::string text = "Caf\xE9 au lait " + std::string(1200, 'x') + "\nSecond = line\n";
    record.has_body = true;
    record.body = text;
    const std::string bin = binary_bytes();
    const std::string plain = "plain text file\nline two\n";
    add_file("data.bin", bin);
    add_file("notes.txt", plain);
    add_file("uu.bin", bin, attachment_encoding::uuencode);
    add_file("r\xE9sum\xE9.bin", bin);
    add_file("hex.bin", bin, attachment_encoding::binhex);
    std::string m = write(record);

    std::size_t start = 0;
    while (start < m.size()) {
        std::size_t end = m.find('\n', start);
        if (end == std::string::npos) end = m.size();
        // 998 characters is the limit of RFC 5322 for a line without its line end. It is checked
        // over the whole message, encoded attachments included.
        EXPECT_LE(end - start, 998u);
        start = end + 1;
    }
    memory_source src(m);
    mime_part top;
    ASSERT_TRUE(mime_parse_message(src, top));
    ASSERT_EQ(top.type, mime_type_multipart);
    // The text comes first, followed by the five files in the order they were added.
    ASSERT_EQ(top.parts.size(), 6u);
    // Decodes one part from the written message. Conversion to the local character set is wanted
    // for the text alone; attachments have to come back byte for byte.
    auto decoded = [&](const mime_part& part, bool convert) {
        std::string out;
        string_sink sink(out);
        body_options o;
        o.convert_charset = convert;
        EXPECT_TRUE(mime_decode_body(src, part, sink, o));
        return out;
    };
    EXPECT_EQ(decoded(top.parts[0], true), text);
    EXPECT_EQ(top.parts[1].file_name, "data.bin");
    EXPECT_EQ(decoded(top.parts[1], false), bin);
    EXPECT_EQ(decoded(top.parts[2], false), plain);
    EXPECT_EQ(top.parts[3].file_name, "uu.bin");
    EXPECT_EQ(decoded(top.parts[3], false), bin);
    // The parser answers the long name in UTF-8, where the ANSI byte 0xE9 has become C3 A9.
    EXPECT_EQ(top.parts[4].long_file_name, "r\xC3\xA9sum\xC3\xA9.bin");
    EXPECT_EQ(decoded(top.parts[4], false), bin);
    EXPECT_EQ(decoded(top.parts[5], false), bin);
}

TEST_F(MessageWriter, EightBitTextIsQuotedPrintableUnlessEightBitSendingIsOn) {
    record.has_body = true;
    record.body = "na\xEFve\n";
    std::string m = write(record);
    EXPECT_EQ(header(m, "Content-Transfer-Encoding"), "quoted-printable");
    EXPECT_NE(m.find("na=EFve"), std::string::npos);
    // With eight-bit sending on, the same body goes out as the raw byte 0xEF instead of =EF.
    record.eight_bit = true;
    m = write(record);
    EXPECT_EQ(header(m, "Content-Transfer-Encoding"), "8bit");
    EXPECT_NE(m.find("na\xEFve"), std::string::npos);
}

TEST_F(MessageWriter, RefusesWhatItCannotCarryOut) {
    record.has_body = true;
    record.body = "secret\n";
    record.encrypt = encrypt_encrypt;
    std::string out;
    string_sink sink(out);
    EXPECT_FALSE(write_message(record, sink, writer_params{}));
    // A refusal is not enough by itself: the text must not have reached the sink in the clear
    // before it.
    EXPECT_EQ(out.find("secret"), std::string::npos);
    // Encryption is switched off again so that the missing file is the only reason left for the
    // second refusal.
    record.encrypt = 0;
    add_file("gone.bin", "x");
    std::remove(record.attachments->first()->item->path.c_str());
    EXPECT_FALSE(write_message(record, sink, writer_params{}));
}

TEST_F(MessageWriter, BoundaryNeverInTheContent) {
    std::string b = new_boundary();
    EXPECT_GE(b.size(), 40u);
    // Each call makes a new boundary, so nested or successive messages do not share one.
    EXPECT_NE(new_boundary(), b);
    EXPECT_EQ(b.rfind("=_", 0), 0u);  // "=_" occurs in neither base64 nor quoted-printable
}

// Python's email package reads the wire form (CR LF) as intended.
TEST_F(MessageWriter, PythonEmailReadsIt) {
    if (std::system("python3 -c 'import email' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    record.to = "bob@x.org";
    record.subject = "R\x82sum\x82";
    record.has_body = true;
    record.body = "Caf\xE9\n";
    const std::string bin = binary_bytes();
    add_file("data.bin", bin);
    add_file("r\xE9sum\xE9.bin", bin);
    add_file("uu.bin", bin, attachment_encoding::uuencode);
    std::string m = write(record);
    // The writer ends lines with LF alone, so the CR is added here to get the form in which mail
    // travels.
    std::string wire;
    for (char c : m) {
        if (c == '\n') wire += '\r';
        wire += c;
    }
    std::string msg = dir.write("m.eml", wire);
    std::string expect = dir.write("expect.bin", bin);
    // The script gets the message and the expected bytes as arguments. Any failed assert ends
    // Python with a non-zero status, which is what the check on system() sees; uuencode is decoded
    // by get_payload just like base64.
    std::string script =
        "import email,email.policy,sys\n"
        "m=email.message_from_bytes(open(sys.argv[1],'rb').read(),policy=email.policy.default)\n"
        "b=open(sys.argv[2],'rb').read()\n"
        "assert str(m['subject'])=='R\\u00e9sum\\u00e9', m['subject']\n"
        "assert m['from'].addresses[0].display_name=='Ann \\u00e9l\\u00e8ve', m['from']\n"
        "assert not m.defects, m.defects\n"
        "parts=list(m.iter_parts())\n"
        "t=parts[0].get_content().replace('\\r\\n','\\n')\n"
        "assert t=='Caf\\u00e9\\n', repr(t)\n"
        "assert [p.get_filename() for p in parts[1:]]==['data.bin','r\\u00e9sum\\u00e9.bin','uu.bin']\n"
        "for p in parts[1:]: d=p.get_payload(decode=True); assert d==b, (p.get_filename(), len(d), d[:40])\n";
    std::string py = dir.write("check.py", script);
    std::string cmd = "python3 " + py + " " + msg + " " + expect;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << m;
}

// One high byte in a longer line still counts as eight-bit text, while three in a line of four
// bytes make the file binary, as do a NUL or a line of 140 characters. A file that cannot be found
// is unknown and not binary.
TEST_F(MessageWriter, TextTestOfFiles) {
    struct row {
        std::string bytes;
        text_class cls;
    } rows[] = {
        {"hello\nworld\n", text_class::text_7bit},
        {"caf\xE9 ok and more text here\n", text_class::text_8bit},
        {std::string(140, 'a') + "\n", text_class::binary},
        {std::string("a\0b", 3), text_class::binary},
        {"\xE9\xE9\xE9\n", text_class::binary},
    };
    // Each row overwrites the same file, so it is classified before the next one is written.
    for (const row& r : rows) EXPECT_EQ(classify_file(dir.write("t", r.bytes)), r.cls) << r.bytes;
    EXPECT_EQ(classify_file(dir.path() + "/missing"), text_class::unknown);
}

}  // namespace
}  // namespace dm
