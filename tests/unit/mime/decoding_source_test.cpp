#include "mime/decoding_source.h"

#include <gtest/gtest.h>

#include "mime_test_env.h"
#include "platform/byte_reader.h"

namespace dm {
namespace {

// One part of a message stored in a file, decoded, read as lines: a range
// of the file, then the decoder, then a reader that refills often.
TEST(DecodingSource, APartOfAStoredMessageDecodedIsAChain) {
    const std::string body = "caf=E9 soft=\nbreak\n" + std::string(300, 'q') + "=3D\nlast";
    const std::string message = "Subject: x\n\n--b\n\n" + body + "\n--b--\n";
    test::temp_dir dir;
    file_source file;
    ASSERT_TRUE(file.open(dir.write("m", message)));
    const std::size_t begin = message.find(body);

    range_source part(file, begin, begin + body.size());
    qp_source decoded(part);
    byte_reader lines(decoded, 0, byte_reader::no_stop_byte, 7);
    std::vector<std::string> got;
    std::string_view line;
    while (lines.next_line(line)) got.emplace_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"caf\xE9 softbreak\n", std::string(300, 'q') + "=\n", "last"}));
    EXPECT_FALSE(decoded.error());
}

// A filter stops reading its source at the end of the decoder's data and
// tells how the data ended; a filter can wrap another.
TEST(DecodingSource, EndsWhereTheDataEnds) {
    const std::string uu = "text before\nbegin 644 f\n#86)C\n`\nend\ntext after\n";
    byte_reader in(uu);
    uudecode_source decoded(in);
    std::string out;
    string_sink sink(out);
    EXPECT_TRUE(copy_source(decoded, sink));
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(decoded.result(), uudecoder::result::done);
    EXPECT_EQ(decoded.decoder().stored_name(), "f");

    byte_reader cut("begin 644 f\n#86)C\n");
    uudecode_source unended(cut);
    out.clear();
    copy_source(unended, sink);
    EXPECT_EQ(unended.result(), uudecoder::result::no_end);

    // Quoted-printable text that is itself base64: two filters in a row.
    const std::string twice = "YWJj=\nZGVm\n";  // "abcdef" in base64, broken with a soft break
    byte_reader raw(twice);
    qp_source qp(raw);
    base64_source b64(qp);
    out.clear();
    EXPECT_TRUE(copy_source(b64, sink));
    EXPECT_EQ(out, "abcdef");
    EXPECT_TRUE(b64.result());
}

}  // namespace
}  // namespace dm
