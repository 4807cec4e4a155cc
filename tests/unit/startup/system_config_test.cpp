/*
 * Checks the binary configuration file in both directions: decoding hand-made bytes, and writing
 * what the setup functions produce and reading it back. The layout under test has two 66-byte
 * templates at offsets 0 and 66, a little-endian flag word at 132, and an optional MHS block at
 * 512 that is applied to the identity in a separate step. The per-user flag is derived from the
 * template on reading and is not stored.
 */
#include "startup/system_config.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/coding.h"
#include "platform/fs.h"
#include "temp_dir.h"

namespace dm {
namespace {

// The span only refers to the string. A temporary argument lives until the end of the full
// expression, so use the result in the same statement and do not keep it.
std::span<const std::uint8_t> bytes_of(const std::string& s) { return as_bytes(s); }

// A hand-made file: templates, flags 0x4, and an MHS block.
std::string sample_file() {
    std::string f(632, '\0');
    // Puts 20 characters in place of 22 and so shortens the string to 630. It has to come before
    // the writes at fixed offsets below, which it would otherwise shift by two.
    f.replace(0, 22, "/var/spool/dovrel/~8");
    f.replace(66, 20, "/var/spool/dovrel/~8");
    f[132] = 0x04;
    f[512] = 1;                       // MHS in use
    f[512 + 4] = 1;                   // 0x4
    f.replace(512 + 6, 7, "SALES01");
    f[512 + 56] = 1;                  // 0x20
    // Longer than its field on purpose: of these 20 characters the decoder keeps the first 15,
    // "EST5EDT-and-too".
    f.replace(512 + 60, 20, "EST5EDT-and-too-long");
    return f;
}

TEST(SystemConfig, DecodesTemplatesFlagsAndMhsBlock) {
    auto c = decode_config(bytes_of(sample_file()));
    EXPECT_EQ(c.newmail_template, "/var/spool/dovrel/~8");
    EXPECT_EQ(c.home_template, "/var/spool/dovrel/~8");
    // Only 0x4 is in the file; config_per_user is added because the template ends in ~8.
    EXPECT_EQ(c.flags, config_network | config_per_user);
    EXPECT_TRUE(c.multi_user());

    network_identity id;
    apply_mhs_block(c, id);
    EXPECT_EQ(id.mhs_flags, 0x1 | 0x4 | 0x20);
    EXPECT_EQ(id.mhs_workgroup, "SALES01");
    EXPECT_EQ(id.mhs_time_zone, "EST5EDT-and-too");
    EXPECT_EQ(id.mhs_time_zone.size(), 15u);
}

TEST(SystemConfig, ShortOrDamagedFilesReadAsZeros) {
    // Shorter than 202 bytes: the missing part is zero; no MHS block.
    auto c = decode_config(bytes_of(std::string("/home/ann/mail\0", 15)));
    EXPECT_EQ(c.newmail_template, "/home/ann/mail");
    EXPECT_EQ(c.home_template, "");
    EXPECT_EQ(c.flags, 0u);
    EXPECT_FALSE(c.multi_user());
    network_identity id;
    apply_mhs_block(c, id);
    EXPECT_EQ(id.mhs_flags, 0);

    // Templates without NUL are cut at their 66-byte width; a stored 0x2 is
    // not trusted but computed from the template.
    std::string f(202, 'x');
    // The whole word is set, as the filler 'x' would otherwise leave stray flags in the other
    // three bytes.
    f[132] = 0x02; f[133] = f[134] = f[135] = 0;
    c = decode_config(bytes_of(f));
    EXPECT_EQ(c.newmail_template, std::string(66, 'x'));
    EXPECT_EQ(c.flags, 0u);
    EXPECT_EQ(decode_config({}).newmail_template, "");
}

TEST(SystemConfig, SetupWritesOneBlockThatReadsBack) {
    test::temp_dir d;
    mailbox_config single;
    std::string home = d.file("deep/er/mail");
    // The trailing slash is dropped, and the missing parents "deep" and "er" are created along
    // with the mailbox.
    ASSERT_EQ(setup_single_user(home + "/", single), setup_path_result::ok);
    EXPECT_TRUE(is_directory(home));
    EXPECT_EQ(single.newmail_template, home);
    ASSERT_TRUE(write_config(d.file("DMAIL.CFG"), single));
    auto bytes = *read_file(d.file("DMAIL.CFG"));
    EXPECT_EQ(bytes.size(), config_file_block);
    EXPECT_EQ(decode_config(as_bytes(bytes)).home_template, home);

    mailbox_config several;
    ASSERT_EQ(setup_several_users(d.file("boxes"), true, several), setup_path_result::ok);
    EXPECT_EQ(several.newmail_template, d.file("boxes") + "/~8");
    ASSERT_TRUE(write_config(d.file("DMAIL.CFG"), several));
    bytes = *read_file(d.file("DMAIL.CFG"));
    // Reads the raw word at offset 132, because decode_config would add the computed flag and hide
    // what was stored.
    EXPECT_EQ(get_u32le(as_bytes(bytes), 132), config_network);  // 0x2 is computed, not stored
    EXPECT_EQ(decode_config(as_bytes(bytes)).flags, config_network | config_per_user);
    struct stat st {};
    ::stat(d.file("DMAIL.CFG").c_str(), &st);
    // Others may read the file but not write it; the mask removes the file-type bits.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(SystemConfig, SetupRefusesPathsThatDoNotFit) {
    test::temp_dir d;
    mailbox_config c;
    // 1 + 65 = 66 characters, which would fill the field and leave no room for a NUL.
    EXPECT_EQ(setup_single_user("/" + std::string(65, 'a'), c), setup_path_result::too_long);
    // 61 characters plus "/~8" make just 64, fewer than the 66 refused above, so a root for
    // several users is held to a tighter limit.
    EXPECT_EQ(setup_several_users("/" + std::string(60, 'a'), false, c), setup_path_result::too_long);
    EXPECT_EQ(setup_single_user("   ", c), setup_path_result::empty);
    d.write("file", "x");
    EXPECT_EQ(setup_single_user(d.file("file"), c), setup_path_result::cannot_create);
    mailbox_config wide;
    wide.newmail_template = std::string(66, 'a');
    // Writing is stricter than reading: decode_config accepts a field of 66 characters without a
    // NUL.
    EXPECT_FALSE(write_config(d.file("X.CFG"), wide));
    EXPECT_NE(default_mailbox_proposal(false).find("DovrelMail"), std::string::npos);
    EXPECT_EQ(default_mailbox_proposal(true)[0], '/');
}

}  // namespace
}  // namespace dm
