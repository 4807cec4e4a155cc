// The user's settings: one program-wide record, loaded from DMAIL.INI in
// the new-mail directory (with site defaults from DMDFLTS.INI in the
// program directory) after the user is known, and written back at exit.
// DMSYSTEM.INI in the program directory holds the system settings, read
// once before the user is known, into dm::system_config().
//
// Settings files are text files of sections:
//
//   [Section name]
//   key = value
//
// Lines are read up to 255 characters; section headers are compared
// ignoring case; "#", "*" and ";" start comments; a value that begins with
// '"' is unquoted and unescaped (\r \n \e \f \h \\ \" \t and \DIGITS).
// Key names, section names and the formats of written lines come from the
// resource file, so the field numbers below are the stable identity of a
// setting. Field numbers are written in stored tables: never renumber them.
//
// Failures: loading returns what it could not read; a settings file that
// cannot be saved or must be ignored is reported here with its warning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "startup/ini_file.h"

namespace dm {

// ---------------------------------------------------------------------------
// Field numbers (persistent fields 0-84; 19 and 27-29 do not exist).

namespace setting {
constexpr int personal_name = 0;
constexpr int line_length = 1;
constexpr int home_override = 2;
constexpr int copy_self = 3;
constexpr int copy_self_folder = 4;
constexpr int quote_prefix = 5;
constexpr int folder_display = 6;
constexpr int temp_dir = 7;
constexpr int state_flags = 8;
constexpr int reply_address = 9;
constexpr int reply_options = 10;
constexpr int forward_option = 11;
constexpr int mhs_mailbox = 12;
constexpr int confirm_reading = 13;
constexpr int working_dir = 14;
constexpr int mhs_folder = 15;
constexpr int check_mhs_folder = 16;
constexpr int open_newmail_at_start = 17;
constexpr int preserve_deleted = 18;
constexpr int ask_copy_self_folder = 20;
constexpr int leave_read_newmail = 21;
constexpr int folder_option = 22;
constexpr int ask_netware_password = 23;
constexpr int mhs_user_name = 24;
constexpr int use_mime = 25;
constexpr int charset = 26;
constexpr int encrypt_copy_self = 30;
constexpr int no_delete_confirm = 31;
constexpr int enclosures = 32;
constexpr int nb_sort = 33;
constexpr int probe_lines = 34;
constexpr int panel_style = 35;
constexpr int panel_closed = 36;
constexpr int panel_geometry = 37;
constexpr int folder_geometry = 38;
constexpr int default_signature = 39;
constexpr int confirm_delivery = 40;
constexpr int main_maximised = 41;
constexpr int main_geometry = 42;
constexpr int editor_size = 43;
constexpr int reader_size = 44;
constexpr int reader_font = 45;
constexpr int editor_font = 46;
constexpr int folder_font = 47;
constexpr int printer_font = 48;
constexpr int advanced_reply = 49;
constexpr int margin_left = 50;
constexpr int margin_top = 51;
constexpr int user_list_geometry = 52;
constexpr int reply_reformat = 53;
constexpr int printer_text1 = 54;
constexpr int printer_text2 = 55;
constexpr int printer_text3 = 56;
constexpr int tab_width = 57;
constexpr int logged_in_geometry = 58;
constexpr int save_desktop = 59;
constexpr int wrap_readers = 60;
constexpr int internet_flags = 61;
constexpr int internet_off = 62;
constexpr int idle_interval = 63;
constexpr int poll_time = 64;
constexpr int organisation = 65;
constexpr int time_zone = 66;
constexpr int refuse_confirm_reading = 67;
constexpr int notifier_mode = 68;
constexpr int minimised_options = 69;
constexpr int notifier_position = 70;
constexpr int list_manager_geometry = 71;
constexpr int noticeboard_geometry = 72;
constexpr int printer_option = 73;
constexpr int forms_geometry = 74;
constexpr int alert_sound = 75;
constexpr int unclaimed_window_geometry = 76;
constexpr int reply_omit_headers = 77;
constexpr int reply_custom_header = 78;
constexpr int reply_header = 79;
constexpr int eight_bit_mime = 80;
constexpr int folder_manager_font = 81;
constexpr int quick_folders = 82;
constexpr int quick_folder_options = 83;
constexpr int directory_geometry = 84;
constexpr int count = 85;  // field numbers run 0 .. count - 1
}  // namespace setting

// State flags (field 8).
constexpr std::int32_t state_mhs_unavailable = 0x10;
constexpr std::int32_t state_w95_notice_shown = 0x20;
constexpr std::int32_t state_host_name_warned = 0x40;

// Internet mailer flags (field 61).
constexpr std::int32_t inet_check_on_open = 0x01;
constexpr std::int32_t inet_send_at_once = 0x02;
constexpr std::int32_t inet_prefer_over_lan = 0x04;
constexpr std::int32_t inet_count_only = 0x08;
constexpr std::int32_t inet_check_minimised = 0x10;
constexpr std::int32_t inet_all_outgoing = 0x20;
constexpr std::int32_t inet_on_demand = 0x40;
constexpr std::int32_t inet_send_when_idle = 0x80;

// Reply options (field 10), indexes into settings_record::reply_options.
constexpr int reply_include_original = 0;
constexpr int reply_comment_out = 1;
constexpr int reply_use_from = 2;
constexpr int reply_use_reply_to = 3;
constexpr int reply_use_cc = 4;
constexpr int reply_use_sender = 5;
constexpr int reply_copy_cc = 6;
constexpr int reply_to_all = 7;
constexpr int reply_use_to = 8;

// Capacities of the text fields, in characters (the stored record holds a
// terminating NUL after them).
constexpr std::size_t personal_name_capacity = 44;
constexpr std::size_t home_override_capacity = 44;
constexpr std::size_t file_name_capacity = 12;      // fields 4, 82
constexpr std::size_t quote_prefix_capacity = 12;
constexpr std::size_t temp_dir_capacity = 44;
constexpr std::size_t reply_address_capacity = 44;
constexpr std::size_t mhs_mailbox_capacity = 29;
constexpr std::size_t working_dir_capacity = 45;
constexpr std::size_t mhs_folder_capacity = 11;
constexpr std::size_t mhs_user_name_capacity = 127;
constexpr std::size_t charset_capacity = 19;
constexpr std::size_t printer_text1_capacity = 49;
constexpr std::size_t printer_text_capacity = 19;   // fields 55, 56
constexpr std::size_t organisation_capacity = 44;
constexpr std::size_t time_zone_capacity = 5;
constexpr std::size_t alert_sound_capacity = 127;
constexpr std::size_t reply_header_capacity = 63;
constexpr std::size_t font_face_capacity = 31;

constexpr int quick_folder_slots = 6;

// A font description (36 bytes when stored): face name (32 bytes,
// NUL-terminated, empty means "System"), 16-bit signed height, style flags
// (0x01 bold, 0x02 italic, 0x04 fixed pitch, 0x08 OEM character set), 0.
struct font_description {
    std::string face;  // at most 31 characters
    std::int16_t height = 0;
    std::uint8_t style = 0;
    bool operator==(const font_description&) const = default;
};
constexpr std::size_t font_description_size = 36;
void encode(const font_description& f, std::span<std::uint8_t, font_description_size> out);
font_description decode_font(std::span<const std::uint8_t, font_description_size> in);

// One quick folder (field 82): folder file name, whether it lies in the
// shared directory, and its mode (0 move, 1 copy).
struct quick_folder {
    std::string file_name;  // at most 12 characters; empty = undefined slot
    std::uint8_t shared = 0;
    std::uint8_t mode = 0;
    bool operator==(const quick_folder&) const = default;
};

// Four 32-bit values (left, top, width, height) and two.
using quad = std::array<std::int32_t, 4>;
using pair = std::array<std::int32_t, 2>;

// "P", "Y" or "N" (field 13): ask each time, yes, no.
enum class pyn : std::uint8_t { no = 0, yes = 1, ask = 2 };

// The settings record. Defaults in the comments are those of load_settings
// (presets and the filling of empty fields); a default-constructed record
// is all zero and empty, like the stored record before loading.
struct settings_record {
    std::string personal_name;          // 0  A text 44: full name from the network module (OEM set)
    std::int32_t line_length = 0;       // 1  B number: 70, word-wrap line length
    std::string home_override;          // 2  A text 44: empty, home mailbox override
    std::int32_t copy_self = 0;         // 3  A P/Y/N: N, copy to self by default ...
    bool copy_self_ask = false;         //    ... and "P": ask each time
    std::string copy_self_folder;       // 4  A text 12: "COPYSELF"
    std::string quote_prefix;           // 5  A text 12: "> " (written quoted when it has outer blanks)
    std::int32_t folder_display = 0;    // 6  B number: 0; low byte sort order, 0x100 unread first
    std::string temp_dir;               // 7  B text 44: empty (then TEMP, TMP, BTMP)
    std::int32_t state_flags = 0;       // 8  B number: 0, state_* bits
    std::string reply_address;          // 9  A text 44: empty, default reply address
    std::array<bool, 9> reply_options{};// 10 B flag string: 2nd and 4th on
    bool forward_option = false;        // 11 A yes/no: N
    std::string mhs_mailbox;            // 12 A text 29: user name, 8 characters (MHS)
    pyn confirm_reading = pyn::no;      // 13 A P/Y/N: N
    std::string working_dir;            // 14 B text 45: empty, working directory at start-up
    std::string mhs_folder;             // 15 A text 11: "DMAIL" (MHS)
    bool check_mhs_folder = false;      // 16 A yes/no: Y
    bool open_newmail_at_start = false; // 17 B yes/no: N
    bool preserve_deleted = false;      // 18 A yes/no: N
    bool ask_copy_self_folder = false;  // 20 B yes/no: N
    bool leave_read_newmail = false;    // 21 A yes/no: N
    std::uint8_t folder_option = 0;     // 22 B number 8 bits: 0 (folder window)
    bool ask_netware_password = false;  // 23 B yes/no: N
    std::string mhs_user_name;          // 24 A text 127: user name (MHS)
    bool use_mime = false;              // 25 B yes/no: Y
    std::string charset;                // 26 B text 19: "ISO-8859-1"
    bool encrypt_copy_self = false;     // 30 B yes/no: N
    bool no_delete_confirm = false;     // 31 B yes/no: N (do not ask before deleting)
    bool enclosures = false;            // 32 B yes/no: Y (attachments inside the text)
    std::int32_t nb_sort = 0;           // 33 B number: 0, noticeboard sort order 0-3
    std::int32_t probe_lines = 0;       // 34 B number: 20, lines probed for enclosures
    std::uint8_t panel_style = 0;       // 35 B number 8 bits: 2 (0 horizontal, 1 vertical, 2 toolbar)
    bool panel_closed = false;          // 36 B yes/no: N
    quad panel_geometry{};              // 37 B quad: 0
    quad folder_geometry{};             // 38 B quad: 0 (new-mail folder window)
    std::uint8_t default_signature = 0; // 39 B number 8 bits: 0
    bool confirm_delivery = false;      // 40 B yes/no: N
    bool main_maximised = false;        // 41 B yes/no: N
    quad main_geometry{};               // 42 B quad: 0
    pair editor_size{};                 // 43 B pair: 0
    pair reader_size{};                 // 44 B pair: 0
    font_description reader_font;       // 45 B font: "Helv" 14
    font_description editor_font;       // 46 B font: none
    font_description folder_font;       // 47 B font: "Helv" 14
    font_description printer_font;      // 48 B font: none
    bool advanced_reply = false;        // 49 B yes/no: N
    std::int32_t margin_left = 0;       // 50 B number: 20
    std::int32_t margin_top = 0;        // 51 B number: 20
    quad user_list_geometry{};          // 52 B quad: 0
    bool reply_reformat = false;        // 53 B yes/no: N
    std::string printer_text1;          // 54 B text 49: empty
    std::string printer_text2;          // 55 B text 19: empty
    std::string printer_text3;          // 56 B text 19: empty
    std::uint8_t tab_width = 0;         // 57 B number 8 bits: 0 (editor tab width)
    quad logged_in_geometry{};          // 58 B quad: 0
    bool save_desktop = false;          // 59 B yes/no: N
    bool wrap_readers = false;          // 60 B yes/no: N
    std::int32_t internet_flags = 0;    // 61 B number: inet_on_demand (inet_* bits)
    bool internet_off = false;          // 62 B yes/no: N (the Internet mailer is off)
    std::int32_t idle_interval = 0;     // 63 B number: 0 seconds
    std::int32_t poll_time = 0;         // 64 B number: 10 seconds
    std::string organisation;           // 65 B text 44: empty
    std::string time_zone;              // 66 B text 5: empty ("+xxxx" or "-xxxx")
    bool refuse_confirm_reading = false;// 67 B yes/no: N
    std::uint8_t notifier_mode = 0;     // 68 B number 8 bits: 0 (0-2)
    std::uint8_t minimised_options = 0; // 69 B number 8 bits: 0 (1 no telltale, 2 on top, 4 sound)
    pair notifier_position{};           // 70 B pair: 0
    quad list_manager_geometry{};       // 71 B quad: 0
    quad noticeboard_geometry{};        // 72 B quad: 0
    std::int32_t printer_option = 0;    // 73 B number: 0
    quad forms_geometry{};              // 74 B quad: 0
    std::string alert_sound;            // 75 B text 127: empty
    quad unclaimed_window_geometry{};   // 76 B quad: 0 (no window uses it; kept as read)
    bool reply_omit_headers = false;    // 77 B yes/no: N
    bool reply_custom_header = false;   // 78 B yes/no: N (start replies with the custom header line)
    std::string reply_header;           // 79 B text 63: string-table text 88 "On ~D at ~T, ~F wrote:"
    bool eight_bit_mime = false;        // 80 B yes/no: N (written only when yes)
    font_description folder_manager_font;  // 81 B font: none
    std::array<quick_folder, quick_folder_slots> quick_folders{};  // 82 B 6 entries: empty
    std::uint8_t quick_folder_options = 0;  // 83 B number 8 bits: 0
    quad directory_geometry{};          // 84 B quad: 0

    // Not persisted.
    std::int32_t internal_width = 0;    // an internal width, at least 5 (66 when below)
};

// The stored form of the record: 1480 bytes at fixed offsets
// (settings_field_offset). The change detector is computed over it.
constexpr std::size_t settings_record_size = 1480;
void encode(const settings_record& r, std::span<std::uint8_t, settings_record_size> out);
settings_record decode_settings(std::span<const std::uint8_t, settings_record_size> in);
// Offset of a field's bytes in the stored form, or -1 for a field number
// that has no field.
int settings_field_offset(int field);

// The program's settings record.
settings_record& settings();

// Fills rec: presets, DMAIL.INI in the new-mail directory, DMDFLTS.INI in
// the program directory for a missing section B (and A), then the
// defaults of empty fields. Answers 1 when the user's file existed, 0 when
// the user is new, -1 when the key table cannot be loaded from the
// resource file (rec stays at its presets). A user's file or a site file
// that is not owned by the user (or root) or that others may write is
// ignored with warning 901. (The Internet mailer's section is read by
// load_internet_settings(), settings_internet.h.)
int load_settings(settings_record& rec);

// What load_settings() makes of one user settings file alone (presets,
// its sections A and B, the defaults of empty fields), for checking a
// file. nullopt with a reason in error when it cannot be read.
std::optional<settings_record> read_settings_file(std::string_view path, std::string& error);

// A field's value as it is written in the file ("70", "Y", "Helv,14,0",
// "1,2,3,4", a text quoted when it must be), or nullopt for a number that
// has no field. Field 82 gives its six entries separated by " | ".
std::optional<std::string> settings_field_value(const settings_record& rec, int field);

// The network module's information text for the report section (set by
// the interface to the network module; empty without one).
void set_settings_module_info(std::string text);

// Writes rec back to DMAIL.INI. When nothing changed since loading (and
// neither DMDBG nor force_settings_save() asks otherwise) only the file's
// modification time is set. Answers false after a failed write (the old
// file stays whole); a warning is shown then.
bool save_settings(const settings_record& rec);

// Makes the next save_settings() rewrite the file even when unchanged.
void force_settings_save();

// Reads DMSYSTEM.INI from the program directory into dm::system_config().
// Answers whether the file was read. A file that is not owned by the user
// or by root, or that others may write, is ignored with a warning.
bool load_system_settings();

// The change detector: (signed byte sum << 16) + CRC-16 over the stored
// form. Only equality matters.
std::uint32_t settings_checksum(const settings_record& rec);

// The directory for temporary files: field 7, else TEMP, TMP, BTMP; a
// trailing '/' or '\' is removed unless the path is a root. Empty when
// none is set.
std::string settings_temp_directory(const settings_record& rec);

}  // namespace dm
