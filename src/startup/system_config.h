// The system configuration file DMAIL.CFG (name replaceable by -E) in the
// program directory: where mailboxes live in module-less installations.
// First-run setup writes it; start-up reads it.
//
// Layout (little-endian, fixed blocks):
//
//   offset  width  meaning
//   0       66     new-mail directory template, NUL-terminated
//   66      66     home mailbox directory template, NUL-terminated
//   132     4      configuration flags (config_per_user is computed at load)
//   136     66     not read
//   202     310    zero (setup writes one 512-byte block)
//   512     120    optional MHS block, zeroes when absent
//
// MHS block (offsets from 512): 0, 2, 4: u16 words whose non-zero value
// sets MHS delivery flags 0x1, 0x2, 0x4; 6: the MHS workgroup text;
// 52, 56, 58: u16 words setting 0x8, 0x20, 0x10; 60: the MHS time-zone
// text (at most 15 characters). Nothing in this program writes it.
//
// Templates use the "~" codes of startup/template.h; ~8 (the user name cut
// to 8 characters) at the end of the new-mail template means one mailbox
// directory per user.
//
// Failures: returned; the caller reports them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "startup/identity.h"

namespace dm {

constexpr std::size_t config_size = 202;        // the part read from offset 0
constexpr std::size_t config_file_block = 512;  // what setup writes
constexpr std::size_t config_mhs_offset = 512;
constexpr std::size_t config_mhs_size = 120;
constexpr std::size_t config_template_width = 66;
// Setup takes at most this many characters for a mailbox path: 65 for a
// single user's directory, 60 for the root of per-user directories (so
// that "/~8" still fits the template).
constexpr std::size_t setup_single_path_max = 65;
constexpr std::size_t setup_root_path_max = 60;

// Configuration flags (offset 132). Written in the file: never renumber.
constexpr std::uint32_t config_per_user = 0x2;  // computed: new-mail template ends with ~8
constexpr std::uint32_t config_network = 0x4;   // setup's network choice
// Either flag means the user must be listed in the user database.
constexpr std::uint32_t config_listed_users = config_per_user | config_network;

constexpr const char* default_config_name = "DMAIL.CFG";

struct mailbox_config {
    std::string newmail_template;
    std::string home_template;
    std::uint32_t flags = 0;
    std::array<std::uint8_t, config_mhs_size> mhs{};  // the MHS block as read
    bool loaded = false;

    bool multi_user() const { return (flags & config_listed_users) != 0; }
};

// The configuration of this run (module-less mode).
mailbox_config& mailbox_configuration();

// Decodes the file's bytes (any length: missing bytes count as zero) and
// computes config_per_user from the new-mail template.
mailbox_config decode_config(std::span<const std::uint8_t> file_bytes);

// The 512-byte block setup writes: both templates, the flags, zeros.
std::array<std::uint8_t, config_file_block> encode_config(const mailbox_config& c);

// Copies the MHS block's flags and texts into the identity record.
void apply_mhs_block(const mailbox_config& c, network_identity& id);

// Writes the setup block to path (replacing it in one step; mode 0644 so
// every user of the installation can read it). False when it cannot be
// written or a template does not fit its 66-byte field.
bool write_config(std::string_view path, const mailbox_config& c);

// First-run setup's proposal for the mailbox directory: ~/DovrelMail for a
// single user, /var/spool/dovrel-mail for the root of several users'
// mailboxes.
std::string default_mailbox_proposal(bool several_users);

// What setup makes of the path the user typed.
enum class setup_path_result { ok, too_long, empty, cannot_create };

// Single user: the path (at most 65 characters) is created when missing,
// with every level (mode 0700); both templates become the path.
setup_path_result setup_single_user(std::string_view path, mailbox_config& out);

// Several users (network when on_network): the root (at most 60
// characters) is created when missing (mode 0755, so that every user can
// reach the drop boxes below it); both templates become root + "/~8".
setup_path_result setup_several_users(std::string_view root, bool on_network, mailbox_config& out);

}  // namespace dm
