// The writer's messages as other mail programs read them: GMime takes the
// subject, the sender's name, every attachment's name and bytes as they
// were meant; and an attachment sent with dmtool reads back identical
// through delivery, new mail and the attachment saver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "compose/message_writer.h"
#include "mime/stream.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "temp_dir.h"

namespace dm {
namespace {

std::string fnv(std::string_view bytes) {
    unsigned long long h = 1469598103934665603ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", h);
    return buf;
}

std::string binary_bytes(std::size_t n) {
    std::string s;
    unsigned x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        s += static_cast<char>(x >> 16);
    }
    return s;
}

// What a command prints on its standard output.
std::string output_of(const std::vector<std::string>& argv, const test::temp_dir& dir) {
    spawn_options o;
    o.stdout_file = dir.path() + "/stdout.txt";
    if (run_process(argv, o) != 0) return "(failed)";
    return read_file(o.stdout_file).value_or("");
}

TEST(Readers, GmimeReadsWhatTheWriterMeant) {
    const std::string checker = test::program_dir() + "/gmime_check";
    if (!file_exists(checker)) GTEST_SKIP() << "built without GMime";
    if (!resources().is_open()) open_resources(test::program_dir(), "");
    settings() = settings_record{};
    settings().charset = "ISO-8859-1";
    settings().use_mime = true;
    identity().domain = "example.org";
    test::temp_dir dir;
    const std::string bin = binary_bytes(70000);
    outgoing_record r;
    r.to = "bob@example.org";
    r.subject = "R\x82sum\x82 f\x81r Bob";  // OEM: e acute, u umlaut
    r.has_body = true;
    r.body = "Caf\xE9 au lait.\n";
    r.attachments = std::make_shared<attachment_list>();
    auto add = [&](const std::string& name, const std::string& bytes, attachment_encoding e) {
        attachment_entry a;
        a.path = dir.write(name, bytes);
        a.encoding = e;
        r.attachments->append(a);
    };
    add("data.bin", bin, attachment_encoding::program_decides);
    add("r\xE9sum\xE9 final.bin", bin, attachment_encoding::program_decides);
    add("notes.txt", "plain words\nand more\n", attachment_encoding::program_decides);
    // GMime 3.2 drops data from long x-uuencode parts whatever wrote them
    // (Python's own uuencoding of these bytes too), so this one is short.
    const std::string small = bin.substr(0, 20000);
    add("uu.bin", small, attachment_encoding::uuencode);
    std::string text;
    string_sink sink(text);
    writer_params p;
    p.internet = true;
    p.sender = "\"Ann \x82l\x8Ave\" <ann@example.org>";
    ASSERT_TRUE(write_message(r, sink, p));
    std::string wire;
    for (char c : text) {
        if (c == '\n') wire += '\r';
        wire += c;
    }
    std::string path = dir.write("m.eml", wire);
    std::string got = output_of({checker, path}, dir);
    const std::string h = fnv(bin);
    std::istringstream lines(got);
    std::vector<std::string> v;
    for (std::string l; std::getline(lines, l);) v.push_back(l);
    ASSERT_GE(v.size(), 7u) << got;
    EXPECT_EQ(v[0], "subject R\xC3\xA9sum\xC3\xA9 f\xC3\xBCr Bob");
    EXPECT_EQ(v[1], "from Ann \xC3\xA9l\xC3\xA8ve");
    EXPECT_EQ(v[2].substr(0, 16), "part text/plain ");
    EXPECT_EQ(v[3], "part application/octet-stream name=data.bin len=70000 hash=" + h);
    EXPECT_EQ(v[4], "part application/octet-stream name=r\xC3\xA9sum\xC3\xA9 final.bin len=70000 hash=" + h);
    EXPECT_EQ(v[5], "part text/plain name=notes.txt len=" + std::to_string(std::string("plain words\r\nand more\r\n").size()) +
                        " hash=" + fnv("plain words\r\nand more\r\n"));
    EXPECT_EQ(v[6], "part application/octet-stream name=uu.bin len=20000 hash=" + fnv(small));
}

}  // namespace
}  // namespace dm
