#include "store/end_byte_escape.h"

#include <gtest/gtest.h>

#include "store/folder_check.h"
#include "store/mbox.h"
#include "store/stored_summary.h"
#include "store_fixture.h"

namespace dm {
namespace {

// Quoted-printable decoding as any reader does it.
std::string qp_decode(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() + 0 && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(in.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

std::string body_of(const std::string& m) { return m.substr(m.find("\n\n") + 2); }

class EndByte : public test::store_test {};

// A message that can only be read a byte at a time, as a message on disk
// is read a window at a time: every line, field and boundary crosses a
// window's end somewhere.
class trickle_source final : public message_source {
public:
    explicit trickle_source(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read_at(std::uint64_t offset, char* buf, std::size_t n) const override {
        if (offset >= bytes_.size() || n == 0) return 0;
        *buf = bytes_[offset];
        return 1;
    }

private:
    std::string_view bytes_;
};

// The text escaped in memory, checked against the same escaped as a
// stream read in the smallest pieces.
std::string escaped(const std::string& in) {
    std::string whole = in;
    escape_end_bytes(whole);
    std::string streamed;
    trickle_source src(in);
    string_sink sink(streamed);
    EXPECT_TRUE(escape_end_bytes(src, sink));
    EXPECT_EQ(streamed, whole) << "read a byte at a time: " << in;
    return whole;
}

TEST_F(EndByte, PlainBodyIsReencodedAndReadsBackWhole) {
    const std::string body = "a=b \nctrl-z \x1A here\t\nend\n";
    std::string m = "From: f@x\nSubject: s\n\n" + body;
    std::string f = folder_with("Z.DMM", {m, "From: g@x\nSubject: after\n\nnext\n"});
    auto texts = texts_of(f);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].find('\x1A'), std::string::npos);
    EXPECT_NE(texts[0].find("MIME-Version: 1.0\nContent-Transfer-Encoding: quoted-printable\n\n"), std::string::npos);
    EXPECT_EQ(qp_decode(body_of(texts[0])), body);
    // No forged message at the next rebuild.
    ASSERT_TRUE(rebuild_index(f));
    EXPECT_EQ(texts_of(f), texts);
}

// The entry of a re-encoded message is what a rebuild gives for its stored
// text, whether it came in from new mail or by an import.
TEST_F(EndByte, EntryDescribesTheStoredText) {
    const std::string m = "From: f@x\nSubject: Caf\xe9 \x1A\n\nbody \x1A\n";
    std::string filed = folder_with("FILED.DMM", {m});
    std::string mbox = path_join(home, "in.mbox");
    ASSERT_TRUE(write_new_file(mbox, "From f@x Mon Jan  5 10:00:00 2026\n" + m));
    std::string imported = path_join(home, "IMPORTED.DMM");
    ASSERT_TRUE(import_mbox(mbox, imported).error.empty());
    for (const auto& path : {filed, imported}) {
        SCOPED_TRACE(path);
        auto entries = [&] {
            int f = open_folder(path);
            EXPECT_NE(f, 0);
            auto list = load_folder_list(f);
            release_folder(f);
            return list;
        };
        auto before = entries();
        ASSERT_EQ(before.size(), 1u);
        ASSERT_TRUE(rebuild_index(path));
        auto after = entries();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(before[0].subject.view(), after[0].subject.view());
        EXPECT_EQ(before[0].sender.view(), after[0].sender.view());
        EXPECT_TRUE(before[0].flags & flag_mime) << "MIME-Version was added to the stored text";
        EXPECT_EQ(before[0].flags & flags_from_text & ~flag_urgent, after[0].flags & flags_from_text & ~flag_urgent);
    }
}

TEST_F(EndByte, EachPartIsTreatedByItsEncoding) {
    struct row {
        std::string in, out;
    };
    const std::vector<row> rows = {
        // In a header line: an encoded word.
        {"Subject: a\x1A" "b\n\nbody\n", "Subject: a=?us-ascii?Q?=1A?=b\n\nbody\n"},
        // A quoted-printable body: =1A.
        {"Content-Transfer-Encoding: quoted-printable\n\nx\x1Ay=3D\n",
         "Content-Transfer-Encoding: quoted-printable\n\nx=1Ay=3D\n"},
        // A base64 body: decoders skip it anyway.
        {"Content-Transfer-Encoding: base64\n\nSGVs\x1A" "bG8=\n", "Content-Transfer-Encoding: base64\n\nSGVsbG8=\n"},
        // An 8bit body with a declared encoding: the declaration changes.
        {"MIME-Version: 1.0\nContent-Transfer-Encoding: 8bit\n\n\x1A\n",
         "MIME-Version: 1.0\nContent-Transfer-Encoding: quoted-printable\n\n=1A\n"},
        // CR LF line ends are kept.
        {"From: f@x\r\n\r\n\x1A \r\n", "From: f@x\r\nMIME-Version: 1.0\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=1A=20\r\n"},
        // Nothing to do.
        {"From: f@x\n\nplain\n", "From: f@x\n\nplain\n"},
        // A multipart is taken apart by the boundary a reader finds (here in
        // its RFC 2231 form), so its boundary lines stay as they are.
        {"Content-Type: multipart/mixed; boundary*=''%3D_X\n\n--=_X\n\n\x1A\n--=_X--\n",
         "Content-Type: multipart/mixed; boundary*=''%3D_X\n\n--=_X\nContent-Transfer-Encoding: quoted-printable\n\n=1A\n--=_X--\n"},
    };
    for (const auto& r : rows) EXPECT_EQ(escaped(r.in), r.out) << r.in;
}

TEST_F(EndByte, OnlyThePartHoldingTheByteChanges) {
    const std::string first = "Content-Type: text/plain\n\nclean = part\n";
    const std::string m =
        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XX\"\n\npreamble\n--XX\n" + first +
        "--XX\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: binary\n\n\x01\x1A\x02\n"
        "--XX--\nepilogue\n";
    const std::string t = escaped(m);
    EXPECT_EQ(t.find('\x1A'), std::string::npos);
    EXPECT_NE(t.find("--XX\n" + first + "--XX\n"), std::string::npos) << "the clean part is untouched";
    EXPECT_NE(t.find("Content-Transfer-Encoding: quoted-printable\n\n\x01=1A\x02\n--XX--\nepilogue\n"), std::string::npos)
        << t;
}

}  // namespace
}  // namespace dm
