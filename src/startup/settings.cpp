/*
 * Loads the user's settings in layers and writes them back section by section. load_settings()
 * applies presets, the user's file, site defaults where needed and finally defaults for empty
 * fields, then remembers a checksum of the result. save_settings() compares against that checksum
 * to choose between touching the file and rewriting it. Section names, key names and line formats
 * come from resources(), so the resource file must be open before a load or a full save. The
 * remembered checksum, the force flag and the module text live in one shared saver_state; the
 * system settings take a separate, read-only path.
 */
#include "startup/settings.h"

#include <cstdlib>

#include "platform/crc16.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings_fields.h"
#include "startup/settings_items.h"
#include "startup/template.h"
#include "startup/text_format.h"

namespace dm {
namespace {

// An unset remembered value equals no checksum, so the next save writes the file in full. That is
// the state after a load that found no usable user file.
struct saver_state {
    std::optional<std::uint32_t> remembered;  // checksum at load (or at the last save)
    bool forced = false;
    std::string module_info;
};

saver_state& state() {
    static saver_state s;
    return s;
}

// Section names and the user's key table from the resource file.
struct user_items {
    std::string section_a, section_b, report;
    std::vector<ini_key> keys;
};

// All or nothing: if the key table or one of the three names is missing, the result is nullopt,
// and callers never work with a partial set.
std::optional<user_items> load_user_items() {
    auto keys = load_key_table(item_user_keys);
    auto a = resources().read_text(item_section_a);
    auto b = resources().read_text(item_section_b);
    auto rep = resources().read_text(item_section_report);
    if (!keys || !a || !b || !rep) return std::nullopt;
    return user_items{*a, *b, *rep, std::move(*keys)};
}

// Reads one section of a user's file (or the site defaults, with their
// values expanded first) into rec.
bool read_user_section(std::string_view bytes, std::string_view name, const std::vector<ini_key>& keys,
                       settings_record& rec, bool expand) {
    int quick_slot = 0;  // field 82 fills its slots afresh in each section
    template_values tv;
    if (expand) tv = user_template_values();
    return read_section(bytes, name, [&](std::string_view key, std::string_view value) {
        // A key that leads to no known field is passed over, so unknown lines in a section do not
        // stop the rest from being read.
        const field_info* f = find_field(find_key(keys, key));
        if (!f) return;
        // The reply header is taken literally even from the site file: its default text carries
        // ~D, ~T and ~F marks, which have to survive loading.
        if (expand && f->number != setting::reply_header)
            set_field(rec, *f, expand_template(value, tv), quick_slot);
        else
            set_field(rec, *f, value, quick_slot);
    });
}

// Runs before any file is read, so lines in a file override it. Yes/no fields whose default is yes
// must be set here and not in fill_empty(), because after reading, false may be the user's own
// "N".
void preset(settings_record& rec) {
    rec = settings_record{};
    rec.check_mhs_folder = true;
    rec.use_mime = true;
    rec.enclosures = true;
    rec.reply_options[reply_comment_out] = true;
    rec.reply_options[reply_use_reply_to] = true;
    rec.reply_header = string_table_text(string_reply_header).value_or("On ~D at ~T, ~F wrote:");
    rec.panel_style = 2;
    // The sockets are always there on Linux: the Internet mailer is
    // available, its library loaded only while it is needed.
    rec.internet_flags |= inet_on_demand;
    rec.internet_off = false;
}

// Runs after all files are read and takes empty or zero to mean "not set": a file that says 0 for
// the line length still ends up with 70. A new default belongs here only if the user has no use
// for the empty or zero value.
void fill_empty(settings_record& rec) {
    const network_identity& id = identity();
    if (rec.charset.empty()) rec.charset = "ISO-8859-1";
    if (rec.copy_self_folder.empty()) rec.copy_self_folder = "COPYSELF";
    if (rec.quote_prefix.empty()) rec.quote_prefix = "> ";
    if (rec.personal_name.empty()) rec.personal_name = id.full_name.substr(0, personal_name_capacity);
    if (id.mhs_flags & 0x1) {
        if (rec.mhs_mailbox.empty()) rec.mhs_mailbox = id.user_name.substr(0, 8);
        // Flag 0x10 decides the cut: a 12-character user name stays whole with it and is reduced
        // to 8 characters without it.
        if (rec.mhs_user_name.empty())
            rec.mhs_user_name = (id.mhs_flags & 0x10) ? id.user_name.substr(0, mhs_user_name_capacity)
                                                      : id.user_name.substr(0, 8);
        if (rec.mhs_folder.empty()) rec.mhs_folder = "DMAIL";
    }
    // An empty face replaces the whole description, so a height or style given without a face is
    // lost. The other fonts are left empty.
    for (font_description* f : {&rec.reader_font, &rec.folder_font})
        if (f->face.empty()) *f = {"Helv", 14, 0};
    if (rec.line_length == 0) rec.line_length = 70;
    if (rec.margin_left == 0) rec.margin_left = 20;
    if (rec.margin_top == 0) rec.margin_top = 20;
    if (rec.poll_time == 0) rec.poll_time = 10;
    if (rec.probe_lines == 0) rec.probe_lines = 20;
    if (rec.internal_width < 5) rec.internal_width = 66;
}

void warn_untrusted(std::string_view path) { current_host().warning(message_untrusted_settings, path); }

std::string user_file_path() { return newmail_path(user_settings_name); }

// The report section: what this copy was when it last wrote the file.
// Never read back.
void write_report(std::string& out, const user_items& items) {
    auto formats = resources().read_list(item_report_formats);
    out += items.report;
    out += '\n';
    if (formats) {
        const program_state& p = program();
        const network_identity& id = identity();
        const settings_record& s = settings();
        // The index selects a format from the resource list, so the calls below must keep the
        // order of that list. A list that is too short drops the lines beyond its end.
        auto line = [&](std::size_t i, std::vector<format_arg> args) {
            if (i >= formats->size()) return;
            out += format_text((*formats)[i], args);
            out += '\n';
        };
        auto q = [](std::string_view t) { return format_arg(ini_quote(t)); };
        line(0, {std::string(version_text)});
        line(1, {std::string(p.module_less ? "Standalone" : "Network")});
        line(2, {q(id.user_name)});
        line(3, {q(id.home_dir)});
        line(4, {q(id.newmail_dir)});
        line(5, {std::string(id.internet_flags ? "En" : "Dis")});
        line(6, {std::string(id.mhs_flags & 0x1 ? "En" : "Dis"),
                 std::string(s.state_flags & state_mhs_unavailable ? "not " : "")});
        line(7, {q(id.mhs_base)});
        line(8, {q(state().module_info)});
    }
    out += '\n';
}

// order and formats run in parallel: entry i of one gives the field number, entry i of the other
// its line. The shorter of the two ends the section.
void write_section(std::string& out, const settings_record& rec, const std::string& header,
                   const std::vector<int>& order, const std::vector<std::string>& formats) {
    out += header;
    out += '\n';
    for (std::size_t i = 0; i < order.size() && i < formats.size(); ++i) {
        const field_info* f = find_field(order[i]);
        // The format at this index is skipped along with the unknown field, which keeps the later
        // pairs in step.
        if (!f) continue;
        // Leaving the line out loses nothing, since preset() leaves this field at no and a file
        // without the line loads the same way.
        if (f->number == setting::eight_bit_mime && !rec.eight_bit_mime) continue;
        // Field 82 gets one line per slot from the same format. Undefined slots are not skipped,
        // because reading fills the slots by counting lines.
        int lines = f->form == value_form::quick_folder ? quick_folder_slots : 1;
        for (int slot = 0; slot < lines; ++slot) {
            out += field_line(rec, *f, formats[i], slot);
            out += '\n';
        }
    }
    out += '\n';
}

}  // namespace

settings_record& settings() {
    static settings_record s;
    return s;
}

int load_settings(settings_record& rec) {
    preset(rec);
    // Cleared before anything can fail, so that a failed load cannot leave an old checksum behind
    // and make a later save merely touch the file.
    state().remembered.reset();
    auto items = load_user_items();
    if (!items) return -1;

    std::string path = user_file_path();
    std::string bytes;
    file_trust trust = read_trusted_file(find_file(path).value_or(path), bytes);
    if (trust == file_trust::untrusted) warn_untrusted(path);
    // An untrusted or unreadable file counts as absent from here on: site defaults are read and
    // the answer is 0, as for a new user.
    bool existed = trust == file_trust::trusted;
    bool had_a = false, had_b = false;
    if (existed) {
        had_a = read_user_section(bytes, items->section_a, items->keys, rec, false);
        had_b = read_user_section(bytes, items->section_b, items->keys, rec, false);
    }
    // Section B decides whether the site file is read at all. A user's file with only section A
    // takes B from the site and keeps its own A; one with only section B leaves A at the presets.
    if (!had_b) {
        std::string site_path = installation_file(site_defaults_name);
        std::string site;
        file_trust t = read_trusted_file(find_file(site_path).value_or(site_path), site);
        if (t == file_trust::untrusted) warn_untrusted(site_path);
        if (t == file_trust::trusted) {
            read_user_section(site, items->section_b, items->keys, rec, true);
            if (!had_a) read_user_section(site, items->section_a, items->keys, rec, true);
        }
    }
    fill_empty(rec);
    // The notice about a false NetWare detection concerns a platform this
    // program does not run on: it is never shown.
    if (existed) state().remembered = settings_checksum(rec);
    return existed ? 1 : 0;
}

// Works on its own record and leaves the saver state alone, so checking a file has no effect on
// the next save. The site defaults are not consulted.
std::optional<settings_record> read_settings_file(std::string_view path, std::string& error) {
    settings_record rec;
    preset(rec);
    auto items = load_user_items();
    if (!items) {
        error = "the resource file has no settings key table or section names";
        return std::nullopt;
    }
    auto bytes = read_file(path);
    if (!bytes) {
        error = "cannot read " + std::string(path);
        return std::nullopt;
    }
    read_user_section(*bytes, items->section_a, items->keys, rec, false);
    read_user_section(*bytes, items->section_b, items->keys, rec, false);
    fill_empty(rec);
    return rec;
}

// The flag stays set until a full write succeeds, so a failed save does not use it up.
void force_settings_save() { state().forced = true; }

void set_settings_module_info(std::string text) { state().module_info = std::move(text); }

bool save_settings(const settings_record& rec) {
    std::string path = find_file(user_file_path()).value_or(user_file_path());
    std::uint32_t sum = settings_checksum(rec);
    saver_state& st = state();
    if (!program().settings_rewrite && !st.forced && st.remembered == sum) {
        std::string ignored;
        if (read_trusted_file(path, ignored) == file_trust::trusted && touch_file(path)) return true;
        // The file went away or was replaced: write it afresh.
    }

    // Everything needed for writing is fetched before the rewrite begins; if a piece is missing,
    // the old file stays as it is.
    auto items = load_user_items();
    auto formats_a = resources().read_list(item_formats_a);
    auto formats_b = resources().read_list(item_formats_b);
    if (!items || !formats_a || !formats_b) {
        current_host().warning(message_settings_not_saved, path);
        return false;
    }
    bool wrote_a = false, wrote_b = false, wrote_report = false;
    // Called with a header for a section of the old file, and without one at its end. True means
    // the section was written here, false that it is not one of ours. The wrote_ flags keep each
    // section from being written twice.
    section_writer writer = [&](std::string& out, std::optional<std::string_view> header) {
        if (header) {
            if (!wrote_a && iequals(*header, items->section_a)) {
                write_section(out, rec, items->section_a, section_a_order(), *formats_a);
                return wrote_a = true;
            }
            if (!wrote_b && iequals(*header, items->section_b)) {
                write_section(out, rec, items->section_b, section_b_order(), *formats_b);
                return wrote_b = true;
            }
            if (!wrote_report && iequals(*header, items->report)) {
                write_report(out, *items);
                return wrote_report = true;
            }
            return false;
        }
        // The end of the old file: the sections not met yet.
        if (!wrote_a) write_section(out, rec, items->section_a, section_a_order(), *formats_a);
        if (!wrote_b) write_section(out, rec, items->section_b, section_b_order(), *formats_b);
        if (!wrote_report) write_report(out, *items);
        wrote_a = wrote_b = wrote_report = true;
        return true;
    };

    // A file someone else planted (or that others may change) was ignored
    // when it was read; it is not written over either, since it may hold
    // the user's own values. This run's settings stay in memory only.
    std::string old;
    // Read again here because the file may have changed since loading; this text, not the one seen
    // at load, is the base for the rewrite.
    file_trust trust = read_trusted_file(path, old);
    if (trust == file_trust::untrusted) {
        current_host().warning(message_settings_kept_in_memory, path);
        return false;
    }
    int rc;
    // An unreadable file must not fall into the last branch, which starts from no old content and
    // would drop its other sections. It is given a failure code instead and ends in the warning
    // below.
    if (trust == file_trust::trusted)
        rc = rewrite_sections_from(path, std::string_view(old), writer, 0600);
    else if (trust == file_trust::unreadable)
        rc = 2;
    else
        rc = rewrite_sections_from(path, std::nullopt, writer, 0600);
    if (rc != 0) {
        current_host().warning(message_settings_not_saved, path);
        return false;
    }
    // Recorded only after a successful write, so changes that failed to reach the file still count
    // as changes next time.
    st.remembered = sum;
    st.forced = false;
    return true;
}

bool load_system_settings() {
    std::string path = installation_file(system_settings_name);
    std::string bytes;
    file_trust t = read_trusted_file(find_file(path).value_or(path), bytes);
    if (t == file_trust::untrusted) warn_untrusted(path);
    if (t != file_trust::trusted) return false;
    auto keys = load_key_table(item_system_keys);
    auto name = resources().read_text(item_section_b);
    if (!keys || !name) return false;
    system_settings s;
    bool found = read_section(bytes, *name, [&](std::string_view key, std::string_view value) {
        // These numbers belong to the system key table and have nothing to do with the setting::
        // field numbers.
        switch (find_key(*keys, key)) {
            case 0: s.option = ini_number(value); break;
            case 1: s.newmail_template = value; break;
            case 2: s.mailbox_template = value; break;
            case 3: s.interface_library = value; break;
            case 4: s.network_module = value; break;
            default: break;
        }
    });
    // A directory alone names the interface library's default file in it.
    if (!s.interface_library.empty()) {
        char last = s.interface_library.back();
        // A trailing separator or colon is enough, whether or not the directory exists; without
        // one, the path must name an existing directory.
        if (last == '/' || last == '\\' || last == ':' || is_directory(to_slashes(s.interface_library)))
            s.interface_library = path_join(s.interface_library, interface_library_default);
    }
    // Replaces the whole configuration, so keys absent from the file return to their defaults. The
    // early returns above leave the previous configuration in place.
    system_config() = s;
    return found;
}

std::uint32_t settings_checksum(const settings_record& rec) {
    // Zeroed first, so bytes that encode() might leave unwritten cannot make equal records differ.
    std::array<std::uint8_t, settings_record_size> b{};
    encode(rec, b);
    std::uint16_t crc = crc16_update(0, b.data(), b.size());
    std::int32_t sum = 0;
    for (std::uint8_t c : b) sum += static_cast<std::int8_t>(c);
    // Bytes count as signed, so 0x01 and 0xFF add up to 0. A sum of -1 puts 0xFFFF in the upper
    // half; the shift is done unsigned, and sum bits above the low 16 drop out.
    return (static_cast<std::uint32_t>(sum) << 16) + crc;
}

std::optional<std::string> settings_field_value(const settings_record& rec, int field) {
    const field_info* f = find_field(field);
    if (!f) return std::nullopt;
    auto join = [](const std::vector<format_arg>& args) {
        std::string s;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i) s += ',';
            s += std::holds_alternative<long>(args[i]) ? std::to_string(std::get<long>(args[i]))
                                                       : std::get<std::string>(args[i]);
        }
        return s;
    };
    // Only the quick folder field needs a slot number; other fields are a single comma-separated
    // group.
    if (f->form != value_form::quick_folder) return join(field_args(rec, *f));
    std::string s;
    for (int slot = 0; slot < quick_folder_slots; ++slot) {
        if (slot) s += " | ";
        s += join(field_args(rec, *f, slot));
    }
    return s;
}

std::string settings_temp_directory(const settings_record& rec) {
    std::string dir = rec.temp_dir;
    if (dir.empty()) {
        for (const char* name : {"TEMP", "TMP", "BTMP"}) {
            if (const char* v = std::getenv(name)) {
                dir = v;
                // The first variable that is set ends the search, even if its value is blank; the
                // result is then empty.
                break;
            }
        }
        // Leading blanks are removed from environment values only; a directory from the settings
        // record is taken as it stands.
        std::size_t i = dir.find_first_not_of(" \t");
        dir = i == std::string::npos ? std::string() : dir.substr(i);
    }
    // A trailing separator goes, but not from a root ("/", "C:\").
    bool root = dir == "/" || dir == "\\" || (dir.size() == 3 && dir[1] == ':');
    // Removes one separator at most: "/tmp/" becomes "/tmp", while "C:\" has length 3 with a colon
    // second and stays whole.
    if (!root && dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    return dir;
}

}  // namespace dm
