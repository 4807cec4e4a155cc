/*
 * Keeps the Internet mailer's settings in a section of their own in DMAIL.INI and takes them over
 * from the older fixed-size profile. Loading first tries that profile, then the section, then
 * defaults; each value line passes through read_internet_value(), and saving builds the whole
 * section with internet_section_text(). The password is plain in the caller's record but scrambled
 * in everything that is written or decoded, so load and save transform it at the outer edge. The
 * home and new-mail directories come from identity(), which must be filled before a load.
 */
#include "startup/settings_internet.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/ini_file.h"
#include "startup/resource_file.h"
#include "startup/settings_items.h"
#include "startup/text_format.h"

namespace dm {
namespace {

// Widths of the text fields in the stored record (texts hold one less).
constexpr std::size_t host_width = 80;
constexpr std::size_t user_width = 48;
constexpr std::size_t password_width = 48;
constexpr std::size_t queue_width = 64;
constexpr std::size_t dir_width = 80;
constexpr std::size_t from_width = 80;
constexpr std::size_t memory_width = 14;

// Field numbers of key table 203.
enum field : int {
    // find_key() supplies these numbers, so their order must stay that of the key table. The write
    // formats have an order of their own: the user name is field 2 here but format 1 in
    // internet_section_text().
    f_pop3_host = 0, f_smtp_host, f_user_name, f_password, f_queue_pattern, f_newmail_dir,
    f_size_limit, f_delete_retrieved, f_option_flags, f_from_field, f_timeout, f_pop3_port,
    f_pop3_tls, f_smtp_tls, f_smtp_port, f_ca_file,
};

// Keeps at most width - 1 bytes, leaving room for the end mark of the stored form: a width of 14
// keeps 13. The width must be at least 1, or the subtraction wraps and nothing is cut.
std::string cut(std::string_view s, std::size_t width) {
    return std::string(s.substr(0, std::min(s.size(), width - 1)));
}

// Reads leading digits after blanks and one optional plus sign, and stops at the first other
// character: "12 KB" gives 12, while "-5" and an empty value give 0.
std::uint32_t unsigned_number(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    std::uint64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Capping at every digit keeps the next multiplication inside 64 bits however long the
        // number is. "5000000000" reaches 500000000, then ends at 4294967295 instead of wrapping.
        v = std::min<std::uint64_t>(v * 10 + std::uint64_t(s[i] - '0'), 0xFFFFFFFFull);
        ++i;
    }
    return static_cast<std::uint32_t>(v);
}

struct internet_items {
    std::string section;
    std::vector<ini_key> keys;
};

std::optional<internet_items> load_items() {
    auto keys = load_key_table(item_internet_keys);
    auto name = resources().read_text(item_section_internet);
    if (!keys || !name) return std::nullopt;
    return internet_items{*name, std::move(*keys)};
}

// These three follow the current user, not the file, so whatever was stored for them is replaced
// at each load.
void set_every_load(tcp_settings& t) {
    t.queue_pattern = path_join(identity().home_dir, "*.DMX");
    t.newmail_dir = identity().newmail_dir;
    t.memory_file = "MEMORY.DM";
}

// Writes the section alone into DMAIL.INI; t holds the stored password.
bool write_section(const tcp_settings& t, const internet_items& items) {
    std::string path = newmail_path(user_settings_name);
    // When find_file() has no answer the plain path stands, so a first save still has a name to
    // write to.
    path = find_file(path).value_or(path);
    std::string text = internet_section_text(t);
    bool written = false;
    section_writer writer = [&](std::string& out, std::optional<std::string_view> header) {
        // The text goes out once: at the header that matches the section name without regard to
        // case, or at the call without a header when none matched before it.
        if (written || (header && !iequals(*header, items.section))) return false;
        out += text;
        written = true;
        return true;
    };
    std::string old;
    file_trust trust = read_trusted_file(path, old);
    // A file that was not trusted is never written over (see save_settings).
    if (trust == file_trust::untrusted) {
        current_host().warning(message_settings_kept_in_memory, path);
        return false;
    }
    // The bytes already read and judged are handed on as the old content. An unreadable file skips
    // the rewrite altogether and counts as a failed save, so its content is not replaced by this
    // section alone.
    int rc = trust == file_trust::trusted       ? rewrite_sections_from(path, std::string_view(old), writer)
             : trust == file_trust::unreadable ? 2
                                               : rewrite_sections_from(path, std::nullopt, writer);
    if (rc != 0) current_host().warning(message_settings_not_saved, path);
    return rc == 0;
}

// The older form: taken once, written into DMAIL.INI, then deleted (only
// after the new copy is safely written). Answers the record with its
// password in the stored form, or nullopt when there is no trusted file.
std::optional<tcp_settings> convert_old_profile(const internet_items& items) {
    auto pro = find_file(newmail_path(old_internet_profile_name));
    if (!pro) return std::nullopt;
    std::string bytes;
    file_trust trust = read_trusted_file(*pro, bytes);
    if (trust == file_trust::untrusted) current_host().warning(message_untrusted_settings, *pro);
    if (trust != file_trust::trusted) return std::nullopt;
    std::array<std::uint8_t, tcp_profile_size> image{};
    // The image starts zeroed, so a short file reads as if padded with zeros up to 508 bytes;
    // bytes beyond that are ignored.
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    tcp_settings stored = decode_tcp_profile(image);
    // Done before the write, so that the new section gets the current user's directories and not
    // those from the old profile.
    set_every_load(stored);
    // If the write fails the old profile stays, and the next load tries the conversion again.
    if (write_section(stored, items)) {
        ::unlink(pro->c_str());
        sync_directory_or_say(directory_part(*pro));
    }
    return stored;
}

}  // namespace

bool convert_old_internet_profile() {
    auto items = load_items();
    return items && convert_old_profile(*items).has_value();
}

// The offsets are running sums of the widths (160 + 48 = 208) with no padding, so the number at
// 406 is not aligned. Changing a width would move every later field of the stored form.
void encode(const tcp_settings& t, std::span<std::uint8_t, tcp_profile_size> b) {
    put_text(b, 0, t.pop3_host, host_width);
    put_text(b, 80, t.smtp_host, host_width);
    put_text(b, 160, t.user_name, user_width);
    put_text(b, 208, t.password, password_width);
    put_text(b, 256, t.queue_pattern, queue_width);
    put_text(b, 320, t.newmail_dir, dir_width);
    put_u32le(b, 400, t.size_limit);
    put_u16le(b, 404, t.delete_retrieved);
    put_u32le(b, 406, t.option_flags);
    put_text(b, 410, t.from_field, from_width);
    put_u16le(b, 490, t.timeout);
    put_text(b, 492, t.memory_file, memory_width);
    put_u16le(b, 506, t.pop3_port);
}

// The TLS modes, SMTP port and certificate file have no place in the image and keep their
// defaults. A converted account therefore starts with tcp_tls_required for both servers.
tcp_settings decode_tcp_profile(std::span<const std::uint8_t, tcp_profile_size> b) {
    tcp_settings t;
    t.pop3_host = get_text(b, 0, host_width - 1);
    t.smtp_host = get_text(b, 80, host_width - 1);
    t.user_name = get_text(b, 160, user_width - 1);
    t.password = get_text(b, 208, password_width - 1);
    t.queue_pattern = get_text(b, 256, queue_width - 1);
    t.newmail_dir = get_text(b, 320, dir_width - 1);
    t.size_limit = get_u32le(b, 400);
    t.delete_retrieved = get_u16le(b, 404);
    t.option_flags = get_u32le(b, 406);
    t.from_field = get_text(b, 410, from_width - 1);
    t.timeout = get_u16le(b, 490);
    t.memory_file = get_text(b, 492, memory_width - 1);
    t.pop3_port = get_u16le(b, 506);
    return t;
}

std::string internet_section_text(const tcp_settings& t) {
    auto formats = resources().read_list(item_internet_formats);
    auto name = resources().read_text(item_section_internet);
    std::string out;
    if (!formats || !name) return out;
    out += *name;
    out += '\n';
    auto line = [&](std::size_t i, format_arg a) {
        // A format list shorter than expected drops the lines it has no format for.
        if (i >= formats->size()) return;
        std::array<format_arg, 1> args{std::move(a)};
        out += format_text((*formats)[i], args);
        out += '\n';
    };
    auto text = [](std::string_view s, std::size_t width) { return format_arg(ini_quote(cut(s, width))); };
    line(0, text(t.pop3_host, host_width));
    line(1, text(t.user_name, user_width));
    if (formats->size() > 2) {
        // The password: the format alone, then its stored bytes as signed numbers.
        out += format_text((*formats)[2], {});
        std::string stored = cut(t.password, password_width);
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (i) out += ' ';
            // Going through a signed byte makes 0xFF come out as -1; reading casts it back to the
            // same byte. The bytes 0x41 0xFF are written as "65 -1".
            out += std::to_string(static_cast<int>(static_cast<std::int8_t>(stored[i])));
        }
        out += '\n';
    }
    line(3, std::string(t.delete_retrieved ? "Y" : "N"));
    line(4, long(t.size_limit));
    line(5, text(t.newmail_dir, dir_width));
    line(6, long(t.option_flags));
    line(7, text(t.smtp_host, host_width));
    line(8, text(t.queue_pattern, queue_width));
    line(9, text(t.from_field, from_width));
    line(10, long(t.timeout));
    // A zero port is left out, and a missing key reads back as zero, so the default port survives
    // the round trip.
    if (t.pop3_port != 0) line(11, long(t.pop3_port));
    line(12, long(t.pop3_tls));
    line(13, long(t.smtp_tls));
    if (t.smtp_port != 0) line(14, long(t.smtp_port));
    if (!t.ca_file.empty()) line(15, text(t.ca_file, 256));
    out += '\n';
    return out;
}

// Changes one field and leaves the others alone; a number outside the list changes nothing. The
// password stays scrambled here, because the caller unscrambles it after the whole section is
// read.
void read_internet_value(tcp_settings& t, int field, std::string_view v) {
    switch (field) {
        case f_pop3_host: t.pop3_host = cut(v, host_width); break;
        case f_smtp_host: t.smtp_host = cut(v, host_width); break;
        case f_user_name: t.user_name = cut(v, user_width); break;
        case f_password: {
            std::string stored;
            for (std::int32_t n : ini_numbers(v, password_width - 1, " \t\n")) stored += static_cast<char>(n);
            // ini_numbers pads with zeros: the stored form ends at its first NUL.
            t.password = stored.substr(0, stored.find('\0'));
            break;
        }
        case f_queue_pattern: t.queue_pattern = cut(v, queue_width); break;
        case f_newmail_dir: t.newmail_dir = cut(v, dir_width); break;
        case f_size_limit: t.size_limit = unsigned_number(v); break;
        // Only the first character counts, so "Yes" is on, while "1" or an empty value is off.
        case f_delete_retrieved: t.delete_retrieved = !v.empty() && (v[0] == 'Y' || v[0] == 'y'); break;
        case f_option_flags: t.option_flags = unsigned_number(v); break;
        case f_from_field: t.from_field = cut(v, from_width); break;
        case f_timeout: t.timeout = static_cast<std::uint16_t>(unsigned_number(v)); break;
        case f_pop3_port: t.pop3_port = static_cast<std::uint16_t>(unsigned_number(v)); break;
        // Values above 3 become tcp_tls_implicit, so a number too large for the byte cannot wrap
        // round to a weaker mode.
        case f_pop3_tls: t.pop3_tls = static_cast<std::uint8_t>(std::min<std::uint32_t>(unsigned_number(v), tcp_tls_implicit)); break;
        case f_smtp_tls: t.smtp_tls = static_cast<std::uint8_t>(std::min<std::uint32_t>(unsigned_number(v), tcp_tls_implicit)); break;
        case f_smtp_port: t.smtp_port = static_cast<std::uint16_t>(unsigned_number(v)); break;
        case f_ca_file: t.ca_file = cut(v, 256); break;
        default: break;
    }
}

tcp_settings_origin load_internet_settings(tcp_settings& t, const password_transform& unscramble) {
    t = tcp_settings{};
    auto use_defaults = [&] {
        t.timeout = 30;
        t.delete_retrieved = 1;
        set_every_load(t);
    };
    auto items = load_items();
    if (!items) {
        use_defaults();
        return tcp_settings_origin::failed;
    }

    // This comes before DMAIL.INI is read, so a trusted old profile wins over a section already
    // there.
    if (auto stored = convert_old_profile(*items)) {
        t = *stored;
        t.password = unscramble(stored->password);
        return tcp_settings_origin::converted;
    }

    std::string path = newmail_path(user_settings_name);
    std::string bytes;
    file_trust trust = read_trusted_file(find_file(path).value_or(path), bytes);
    if (trust == file_trust::untrusted) current_host().warning(message_untrusted_settings, path);
    bool found = trust == file_trust::trusted &&
                 read_section(bytes, items->section, [&](std::string_view key, std::string_view value) {
                     read_internet_value(t, find_key(items->keys, key), value);
                 });
    // The defaults apply only when no section was taken. A section that lacks the time-out key
    // leaves it at 0, not 30.
    if (!found) {
        use_defaults();
        return tcp_settings_origin::defaults;
    }
    t.password = unscramble(t.password);
    set_every_load(t);
    return tcp_settings_origin::section;
}

bool save_internet_settings(const tcp_settings& t, const password_transform& scramble) {
    auto items = load_items();
    if (!items) {
        current_host().warning(message_settings_not_saved, newmail_path(user_settings_name));
        return false;
    }
    // Scrambling works on a copy, so the caller's record keeps its plain password.
    tcp_settings stored = t;
    stored.password = scramble(t.password);
    return write_section(stored, *items);
}

}  // namespace dm
