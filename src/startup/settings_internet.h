// The Internet mailer's settings record (`tcp_settings`) and its storage:
// a section of its own in DMAIL.INI, and the older fixed-size form
// WINDMPOP.PRO, which is converted into that section on first sight.
//
// The POP3 client owns the meaning of the fields; this file only keeps
// them. The password is held plain in memory and stored scrambled; the
// scramble belongs to the Internet mailer, which passes it in.
//
// Failures: a section that cannot be written or converted is reported here
// with its warning; reads return theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace dm {

// How a server's connection is protected; never renumber (stored).
constexpr std::uint8_t tcp_tls_required = 0;  // STLS/STARTTLS, never plain text: new accounts
constexpr std::uint8_t tcp_tls_offered = 1;
constexpr std::uint8_t tcp_tls_none = 2;
constexpr std::uint8_t tcp_tls_implicit = 3;

// Option flags.
constexpr std::uint32_t tcp_option_unread_only = 0x1;
constexpr std::uint32_t tcp_option_skip_deferred = 0x2;
constexpr std::uint32_t tcp_option_envelope_from = 0x4;

struct tcp_settings {
    std::string pop3_host;       // 80 bytes stored; empty: no POP3 checks
    std::string smtp_host;       // 80
    std::string user_name;       // 48; POP3 login, local part of the sender
    std::string password;        // 48; plain in memory
    std::string queue_pattern;   // 64; "<home>/*.DMX", rebuilt at every load
    std::string newmail_dir;     // 80; the user's new-mail directory, set at every load
    std::uint32_t size_limit = 0;        // bytes; 0 no limit
    std::uint16_t delete_retrieved = 0;  // non-zero: delete on the server once written
    std::uint32_t option_flags = 0;      // tcp_option_* bits
    std::string from_field;      // 80
    std::uint16_t timeout = 0;   // seconds
    std::string memory_file;     // 14; "MEMORY.DM", set at every load
    std::uint16_t pop3_port = 0; // 0 means 110
    // Beyond the fixed-size record (DMAIL.INI only): how each server's
    // connection is protected (tcp_tls_* values), the SMTP port (0: 25, or
    // 465 with implicit TLS) and a file of further trusted certificates.
    std::uint8_t pop3_tls = 0;
    std::uint8_t smtp_tls = 0;
    std::uint16_t smtp_port = 0;
    std::string ca_file;
    bool operator==(const tcp_settings&) const = default;
};

// WINDMPOP.PRO: one 508-byte image, little-endian, packed:
//
//   offset  width  field
//   0       80     POP3 host
//   80      80     SMTP host
//   160     48     user name
//   208     48     password, scrambled (ends with 0xFF)
//   256     64     queue pattern
//   320     80     new-mail directory
//   400     4      size limit
//   404     2      delete retrieved
//   406     4      option flags
//   410     80     From field
//   490     2      time-out
//   492     14     memory file name
//   506     2      POP3 port
//
// The password bytes travel as they stand (the scrambled form).
constexpr std::size_t tcp_profile_size = 508;
void encode(const tcp_settings& t, std::span<std::uint8_t, tcp_profile_size> out);
tcp_settings decode_tcp_profile(std::span<const std::uint8_t, tcp_profile_size> in);

// Turns the stored password into the plain one and back.
using password_transform = std::function<std::string(std::string_view)>;

enum class tcp_settings_origin {
    section,    // read from DMAIL.INI
    converted,  // taken from WINDMPOP.PRO, written into DMAIL.INI, the old file deleted
    defaults,   // none stored: time-out 30, delete retrieved on (the caller marks it for saving)
    failed,     // the key table or the section name is missing from the resource file
};

// Fills t from the Internet mailer section of the user's DMAIL.INI (or
// from WINDMPOP.PRO in the new-mail directory, converting it). The
// queue pattern, new-mail directory and memory file name are set afresh.
// A file that someone else owns or that others may change is ignored
// with warning 901.
tcp_settings_origin load_internet_settings(tcp_settings& t, const password_transform& unscramble);

// The conversion alone, run while the settings are loaded at start-up:
// when a trusted WINDMPOP.PRO lies in the new-mail directory, its record
// (password still scrambled) becomes the Internet mailer section of
// DMAIL.INI and the old file is deleted. Answers whether it converted.
bool convert_old_internet_profile();

// Rewrites only the Internet mailer section of DMAIL.INI. Answers false
// (with warning 902) when it cannot be written; the old file stays whole.
bool save_internet_settings(const tcp_settings& t, const password_transform& scramble);

// The section's lines (header first, an empty line last) and the reading
// of one key line into t, with the password in its stored form.
std::string internet_section_text(const tcp_settings& t_stored);
void read_internet_value(tcp_settings& t_stored, int field, std::string_view value);

}  // namespace dm
