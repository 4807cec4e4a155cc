/*
 * Translates between mailbox_config and the fixed byte layout of the configuration file, and turns
 * a path typed during setup into such a configuration. The setup functions create the directory
 * and fill the structure in memory; the result reaches the disk only through write_config. The
 * per-user flag is never trusted from or stored in the file: encoding strips it and decoding
 * derives it again from the new-mail template.
 */
#include "startup/system_config.h"

#include <algorithm>
#include <cstdlib>

#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/safe_file.h"

namespace dm {
namespace {

// Only the literal ending ~8 counts; ~U expands to the same text but does not mark a template as
// per-user.
bool ends_with_user_code(std::string_view t) {
    return t.size() >= 2 && t.substr(t.size() - 2) == "~8";
}

// Trailing blanks go before trailing slashes, so " /srv/mail// " becomes "/srv/mail". The last
// loop stops at one character, which keeps the root "/" intact.
std::string clean_path(std::string_view path) {
    std::string p = to_slashes(path);
    while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.pop_back();
    std::size_t b = 0;
    while (b < p.size() && (p[b] == ' ' || p[b] == '\t')) ++b;
    p.erase(0, b);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

mailbox_config& mailbox_configuration() {
    static mailbox_config c;
    return c;
}

mailbox_config decode_config(std::span<const std::uint8_t> bytes) {
    // Copying into a zeroed buffer lets the fixed offsets below be read even from a short or empty
    // file.
    std::array<std::uint8_t, config_size> head{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), head.size()), head.begin());
    mailbox_config c;
    c.newmail_template = get_text(head, 0, config_template_width);
    c.home_template = get_text(head, 66, config_template_width);
    c.flags = get_u32le(head, 132) & ~config_per_user;
    if (ends_with_user_code(c.newmail_template)) c.flags |= config_per_user;
    // The test must come before subspan, which may not start beyond the end. A 512-byte file from
    // setup leaves the MHS block all zero, and a partial block is filled as far as it goes.
    if (bytes.size() > config_mhs_offset) {
        auto mhs = bytes.subspan(config_mhs_offset);
        std::copy_n(mhs.begin(), std::min(mhs.size(), c.mhs.size()), c.mhs.begin());
    }
    c.loaded = true;
    return c;
}

std::array<std::uint8_t, config_file_block> encode_config(const mailbox_config& c) {
    std::array<std::uint8_t, config_file_block> b{};
    put_text(b, 0, c.newmail_template, config_template_width);
    put_text(b, 66, c.home_template, config_template_width);
    put_u32le(b, 132, c.flags & ~config_per_user);  // computed again at load
    return b;
}

// Flags are added to those already in id, so a zero word clears nothing, whereas both texts are
// replaced.
void apply_mhs_block(const mailbox_config& c, network_identity& id) {
    std::span<const std::uint8_t> m = c.mhs;
    // The bits don't follow the offsets throughout: the word at 56 sets 0x20 and the one at 58
    // sets 0x10.
    struct {
        std::size_t offset;
        std::uint16_t bit;
    } const words[] = {{0, 0x1}, {2, 0x2}, {4, 0x4}, {52, 0x8}, {56, 0x20}, {58, 0x10}};
    for (const auto& w : words)
        if (get_u16le(m, w.offset) != 0) id.mhs_flags |= w.bit;
    id.mhs_workgroup = get_text(m, 6, 46).substr(0, 127);
    id.mhs_time_zone = get_text(m, 60, 16).substr(0, 15);
}

bool write_config(std::string_view path, const mailbox_config& c) {
    // Both widths are checked before anything is encoded, so a refusal leaves an existing file
    // untouched.
    if (!text_fits(c.newmail_template, config_template_width) ||
        !text_fits(c.home_template, config_template_width))
        return false;
    auto block = encode_config(c);
    return write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(block.data()), block.size()),
                             0644);
}

std::string default_mailbox_proposal(bool several_users) {
    if (several_users) return "/var/spool/dovrel-mail";
    // An empty HOME is treated like an unset one. The path is merely composed here; no directory
    // is made.
    const char* home = std::getenv("HOME");
    return path_join(home && *home ? home : "/tmp", "DovrelMail");
}

// The caller's configuration is replaced only on success; every refusal returns before out is
// touched.
setup_path_result setup_single_user(std::string_view path, mailbox_config& out) {
    std::string p = clean_path(path);
    if (p.empty()) return setup_path_result::empty;
    if (p.size() > setup_single_path_max) return setup_path_result::too_long;
    if (file_kind(p) == 0 && !make_directories(p, 0700)) return setup_path_result::cannot_create;
    // Also catches an existing path that is no directory, for which the creation step was passed
    // over.
    if (!is_directory(p)) return setup_path_result::cannot_create;
    out = mailbox_config{};
    out.newmail_template = out.home_template = p;
    return setup_path_result::ok;
}

setup_path_result setup_several_users(std::string_view root, bool on_network, mailbox_config& out) {
    std::string p = clean_path(root);
    if (p.empty()) return setup_path_result::empty;
    if (p.size() > setup_root_path_max) return setup_path_result::too_long;
    if (file_kind(p) == 0 && !make_directories(p, 0755)) return setup_path_result::cannot_create;
    if (!is_directory(p)) return setup_path_result::cannot_create;
    out = mailbox_config{};
    // The longest root, 60 characters, grows to 63 with "/~8" and so fits the 66-byte field with
    // its NUL.
    out.newmail_template = out.home_template = path_join(p, "~8");
    // Gives 0x6 on a network and 0x2 otherwise; after encoding, the file holds 0x4 or 0.
    out.flags = config_per_user | (on_network ? config_network : 0);
    return setup_path_result::ok;
}

}  // namespace dm
