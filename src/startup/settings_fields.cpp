/*
 * Moves the settings record between three shapes: the typed members, the text values of an INI
 * file, and a byte image with fixed offsets. One table row per field drives the work, and
 * with_member turns the row's number into the typed member, so the generic lambdas can choose
 * their conversion by C++ type. Three forms are handled in a switch before that step, because they
 * span two members, use an enum or fill several slots. set_field and field_args are the two text
 * directions, while encode and decode_settings are the two binary ones, and a change to one half
 * needs the matching change in the other. A new field needs a table row, a case in with_member and
 * a place in one of the order lists.
 */
#include "startup/settings_fields.h"

#include <algorithm>
#include <type_traits>

#include "platform/coding.h"

namespace dm {
namespace {

// The stored form of the settings record: every persistent field at a
// fixed offset, little-endian, texts NUL-padded to capacity + 1. Bytes
// 1318-1479 are zero. These offsets are what the change detector sees and
// what extension modules may address: never move a field.
//
// Sizes: text capacity + 1; number 4 (32 bits) or 1 (8 bits); yes/no 1;
// field 3 a 32-bit value and a byte "ask each time"; field 13 one byte
// (0 N, 1 Y, 2 P); field 10 nine bytes 0/1; quad 16; pair 8; font 36;
// field 82 six entries of 15 bytes (name 13, shared 1, mode 1).
constexpr field_info fields[] = {
    { 0, value_form::text, 'A',    0,  45,  44},  // personal_name
    { 1, value_form::number32, 'B',   45,   4,   0},  // line_length
    { 2, value_form::text, 'A',   49,  45,  44},  // home_override
    { 3, value_form::pyn_copy_self, 'A',   94,   5,   0},  // copy_self
    { 4, value_form::text, 'A',   99,  13,  12},  // copy_self_folder
    { 5, value_form::text, 'A',  112,  13,  12},  // quote_prefix
    { 6, value_form::number32, 'B',  125,   4,   0},  // folder_display
    { 7, value_form::text, 'B',  129,  45,  44},  // temp_dir
    { 8, value_form::number32, 'B',  174,   4,   0},  // state_flags
    { 9, value_form::text, 'A',  178,  45,  44},  // reply_address
    {10, value_form::flag_string, 'B',  223,   9,   0},  // reply_options
    {11, value_form::yes_no, 'A',  232,   1,   0},  // forward_option
    {12, value_form::text, 'A',  233,  30,  29},  // mhs_mailbox
    {13, value_form::pyn, 'A',  263,   1,   0},  // confirm_reading
    {14, value_form::text, 'B',  264,  46,  45},  // working_dir
    {15, value_form::text, 'A',  310,  12,  11},  // mhs_folder
    {16, value_form::yes_no, 'A',  322,   1,   0},  // check_mhs_folder
    {17, value_form::yes_no, 'B',  323,   1,   0},  // open_newmail_at_start
    {18, value_form::yes_no, 'A',  324,   1,   0},  // preserve_deleted
    {20, value_form::yes_no, 'B',  325,   1,   0},  // ask_copy_self_folder
    {21, value_form::yes_no, 'A',  326,   1,   0},  // leave_read_newmail
    {22, value_form::number8, 'B',  327,   1,   0},  // folder_option
    {23, value_form::yes_no, 'B',  328,   1,   0},  // ask_netware_password
    {24, value_form::text, 'A',  329, 128, 127},  // mhs_user_name
    {25, value_form::yes_no, 'B',  457,   1,   0},  // use_mime
    {26, value_form::text, 'B',  458,  20,  19},  // charset
    {30, value_form::yes_no, 'B',  478,   1,   0},  // encrypt_copy_self
    {31, value_form::yes_no, 'B',  479,   1,   0},  // no_delete_confirm
    {32, value_form::yes_no, 'B',  480,   1,   0},  // enclosures
    {33, value_form::number32, 'B',  481,   4,   0},  // nb_sort
    {34, value_form::number32, 'B',  485,   4,   0},  // probe_lines
    {35, value_form::number8, 'B',  489,   1,   0},  // panel_style
    {36, value_form::yes_no, 'B',  490,   1,   0},  // panel_closed
    {37, value_form::quad, 'B',  491,  16,   0},  // panel_geometry
    {38, value_form::quad, 'B',  507,  16,   0},  // folder_geometry
    {39, value_form::number8, 'B',  523,   1,   0},  // default_signature
    {40, value_form::yes_no, 'B',  524,   1,   0},  // confirm_delivery
    {41, value_form::yes_no, 'B',  525,   1,   0},  // main_maximised
    {42, value_form::quad, 'B',  526,  16,   0},  // main_geometry
    {43, value_form::pair, 'B',  542,   8,   0},  // editor_size
    {44, value_form::pair, 'B',  550,   8,   0},  // reader_size
    {45, value_form::font, 'B',  558,  36,  31},  // reader_font
    {46, value_form::font, 'B',  594,  36,  31},  // editor_font
    {47, value_form::font, 'B',  630,  36,  31},  // folder_font
    {48, value_form::font, 'B',  666,  36,  31},  // printer_font
    {49, value_form::yes_no, 'B',  702,   1,   0},  // advanced_reply
    {50, value_form::number32, 'B',  703,   4,   0},  // margin_left
    {51, value_form::number32, 'B',  707,   4,   0},  // margin_top
    {52, value_form::quad, 'B',  711,  16,   0},  // user_list_geometry
    {53, value_form::yes_no, 'B',  727,   1,   0},  // reply_reformat
    {54, value_form::text, 'B',  728,  50,  49},  // printer_text1
    {55, value_form::text, 'B',  778,  20,  19},  // printer_text2
    {56, value_form::text, 'B',  798,  20,  19},  // printer_text3
    {57, value_form::number8, 'B',  818,   1,   0},  // tab_width
    {58, value_form::quad, 'B',  819,  16,   0},  // logged_in_geometry
    {59, value_form::yes_no, 'B',  835,   1,   0},  // save_desktop
    {60, value_form::yes_no, 'B',  836,   1,   0},  // wrap_readers
    {61, value_form::number32, 'B',  837,   4,   0},  // internet_flags
    {62, value_form::yes_no, 'B',  841,   1,   0},  // internet_off
    {63, value_form::number32, 'B',  842,   4,   0},  // idle_interval
    {64, value_form::number32, 'B',  846,   4,   0},  // poll_time
    {65, value_form::text, 'B',  850,  45,  44},  // organisation
    {66, value_form::text, 'B',  895,   6,   5},  // time_zone
    {67, value_form::yes_no, 'B',  901,   1,   0},  // refuse_confirm_reading
    {68, value_form::number8, 'B',  902,   1,   0},  // notifier_mode
    {69, value_form::number8, 'B',  903,   1,   0},  // minimised_options
    {70, value_form::pair, 'B',  904,   8,   0},  // notifier_position
    {71, value_form::quad, 'B',  912,  16,   0},  // list_manager_geometry
    {72, value_form::quad, 'B',  928,  16,   0},  // noticeboard_geometry
    {73, value_form::number32, 'B',  944,   4,   0},  // printer_option
    {74, value_form::quad, 'B',  948,  16,   0},  // forms_geometry
    {75, value_form::text, 'B',  964, 128, 127},  // alert_sound
    {76, value_form::quad, 'B', 1092,  16,   0},  // unclaimed_window_geometry
    {77, value_form::yes_no, 'B', 1108,   1,   0},  // reply_omit_headers
    {78, value_form::yes_no, 'B', 1109,   1,   0},  // reply_custom_header
    {79, value_form::text, 'B', 1110,  64,  63},  // reply_header
    {80, value_form::yes_no, 'B', 1174,   1,   0},  // eight_bit_mime
    {81, value_form::font, 'B', 1175,  36,  31},  // folder_manager_font
    {82, value_form::quick_folder, 'B', 1211,  90,  12},  // quick_folders
    {83, value_form::number8, 'B', 1301,   1,   0},  // quick_folder_options
    {84, value_form::quad, 'B', 1302,  16,   0},  // directory_geometry
};

// Calls fn with the record's member for field number n (fn must accept
// every member type); the answer of fn, or R{} for a number without a
// field.
template <class Rec, class Fn>
auto with_member(Rec& r, int n, Fn&& fn) -> decltype(fn(r.line_length)) {
    // The return type is deduced from the call with line_length, so fn must return the same type
    // for all members. Case 3 hands over copy_self alone, without copy_self_ask, and cases 13 and
    // 82 hand over types that the lambdas in this file have no branch for. Those three numbers
    // must therefore be dealt with before calling here, or the field is handled partly or silently
    // not at all.
    switch (n) {
        case 0: return fn(r.personal_name);
        case 1: return fn(r.line_length);
        case 2: return fn(r.home_override);
        case 3: return fn(r.copy_self);
        case 4: return fn(r.copy_self_folder);
        case 5: return fn(r.quote_prefix);
        case 6: return fn(r.folder_display);
        case 7: return fn(r.temp_dir);
        case 8: return fn(r.state_flags);
        case 9: return fn(r.reply_address);
        case 10: return fn(r.reply_options);
        case 11: return fn(r.forward_option);
        case 12: return fn(r.mhs_mailbox);
        case 13: return fn(r.confirm_reading);
        case 14: return fn(r.working_dir);
        case 15: return fn(r.mhs_folder);
        case 16: return fn(r.check_mhs_folder);
        case 17: return fn(r.open_newmail_at_start);
        case 18: return fn(r.preserve_deleted);
        case 20: return fn(r.ask_copy_self_folder);
        case 21: return fn(r.leave_read_newmail);
        case 22: return fn(r.folder_option);
        case 23: return fn(r.ask_netware_password);
        case 24: return fn(r.mhs_user_name);
        case 25: return fn(r.use_mime);
        case 26: return fn(r.charset);
        case 30: return fn(r.encrypt_copy_self);
        case 31: return fn(r.no_delete_confirm);
        case 32: return fn(r.enclosures);
        case 33: return fn(r.nb_sort);
        case 34: return fn(r.probe_lines);
        case 35: return fn(r.panel_style);
        case 36: return fn(r.panel_closed);
        case 37: return fn(r.panel_geometry);
        case 38: return fn(r.folder_geometry);
        case 39: return fn(r.default_signature);
        case 40: return fn(r.confirm_delivery);
        case 41: return fn(r.main_maximised);
        case 42: return fn(r.main_geometry);
        case 43: return fn(r.editor_size);
        case 44: return fn(r.reader_size);
        case 45: return fn(r.reader_font);
        case 46: return fn(r.editor_font);
        case 47: return fn(r.folder_font);
        case 48: return fn(r.printer_font);
        case 49: return fn(r.advanced_reply);
        case 50: return fn(r.margin_left);
        case 51: return fn(r.margin_top);
        case 52: return fn(r.user_list_geometry);
        case 53: return fn(r.reply_reformat);
        case 54: return fn(r.printer_text1);
        case 55: return fn(r.printer_text2);
        case 56: return fn(r.printer_text3);
        case 57: return fn(r.tab_width);
        case 58: return fn(r.logged_in_geometry);
        case 59: return fn(r.save_desktop);
        case 60: return fn(r.wrap_readers);
        case 61: return fn(r.internet_flags);
        case 62: return fn(r.internet_off);
        case 63: return fn(r.idle_interval);
        case 64: return fn(r.poll_time);
        case 65: return fn(r.organisation);
        case 66: return fn(r.time_zone);
        case 67: return fn(r.refuse_confirm_reading);
        case 68: return fn(r.notifier_mode);
        case 69: return fn(r.minimised_options);
        case 70: return fn(r.notifier_position);
        case 71: return fn(r.list_manager_geometry);
        case 72: return fn(r.noticeboard_geometry);
        case 73: return fn(r.printer_option);
        case 74: return fn(r.forms_geometry);
        case 75: return fn(r.alert_sound);
        case 76: return fn(r.unclaimed_window_geometry);
        case 77: return fn(r.reply_omit_headers);
        case 78: return fn(r.reply_custom_header);
        case 79: return fn(r.reply_header);
        case 80: return fn(r.eight_bit_mime);
        case 81: return fn(r.folder_manager_font);
        case 82: return fn(r.quick_folders);
        case 83: return fn(r.quick_folder_options);
        case 84: return fn(r.directory_geometry);
        // Reached for the gaps in the numbering, such as 19 and 27 to 29. The expression is also
        // valid when fn returns void, as the lambdas below do.
        default: return decltype(fn(r.line_length))();
    }
}

// The order is not numeric: the folder field 4 comes before its switch 3, and 24 stands between 15
// and 16. The two lists together hold each number of the table once, split by the row's section
// letter, so a field that moves to the other section must change both its row and its list.
const std::vector<int> order_a = {0, 2, 4, 5, 9, 12, 15, 24, 16, 3, 11, 18, 21, 13};
const std::vector<int> order_b = {1,  6,  7,  8,  10, 14, 17, 20, 22, 23, 25, 26, 30, 31, 32, 33,
                                  34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
                                  50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65,
                                  66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81,
                                  82, 83, 84};

// Counts bytes, not characters, so a multi-byte character at the limit can be split. A shorter
// text is copied whole.
std::string cut(std::string_view s, std::size_t capacity) {
    return std::string(s.substr(0, std::min(s.size(), capacity)));
}

const char* yn(bool v) { return v ? "Y" : "N"; }

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed. Numbers without a row give a null pointer, which callers have to test.
const field_info* find_field(int number) {
    for (const auto& f : fields)
        if (f.number == number) return &f;
    return nullptr;
}

// Zero is a real offset, that of field 0, so an unknown number is reported as -1 and callers must
// test for a negative result. For example, field 3 gives 94 and field 19 gives -1.
int settings_field_offset(int field) {
    const field_info* f = find_field(field);
    return f ? f->offset : -1;
}

// Both lists are built during static initialisation, so these accessors must not be called from
// the static initialiser of another source file, where the vectors may not exist yet.
const std::vector<int>& section_a_order() { return order_a; }
const std::vector<int>& section_b_order() { return order_b; }

// quick_slot is a running counter owned by the caller: it starts at 0 for a fresh load and the
// same variable is passed for all later values, because each quick folder value goes to the next
// slot. Other forms leave it alone.
void set_field(settings_record& r, const field_info& f, std::string_view v, int& quick_slot) {
    switch (f.form) {
        case value_form::pyn_copy_self: {
            // The empty test must come first, since an empty view has no first character to read.
            // The 0 used instead matches no letter and so ends up as "no".
            char c = v.empty() ? 0 : v[0];
            r.copy_self_ask = c == 'P' || c == 'p';
            // "P" sets both members, so asking implies copying: "P" gives 1 and true, "Y" gives 1
            // and false, and anything else gives 0 and false. field_args relies on this when it
            // tests the ask flag first.
            r.copy_self = (r.copy_self_ask || c == 'Y' || c == 'y') ? 1 : 0;
            return;
        }
        case value_form::pyn: {
            char c = v.empty() ? 0 : v[0];
            r.confirm_reading = (c == 'P' || c == 'p')   ? pyn::ask
                                : (c == 'Y' || c == 'y') ? pyn::yes
                                                         : pyn::no;
            return;
        }
        case value_form::quick_folder: {
            if (quick_slot >= quick_folder_slots) return;  // a seventh entry is ignored
            // The slot is used up before the value is looked at, so an empty value still holds its
            // place. The values "A,1,0", "" and "B,0,2" land in slots 0, 1 and 2. Clearing the
            // slot next removes whatever an earlier load left there.
            quick_folder& q = r.quick_folders[quick_slot++];
            q = {};
            // A value without a name leaves the slot cleared, and an empty file name is what
            // field_args takes as the mark of an unused slot.
            if (v.empty() || v[0] == ',') return;
            std::size_t comma = v.find(',');
            // Without a comma, find returns npos and substr takes the whole value as the name,
            // leaving shared and mode as the reset set them. "INBOX,1,2" gives the name INBOX,
            // shared 1 and mode 2.
            q.file_name = cut(v.substr(0, comma), file_name_capacity);
            if (comma != std::string_view::npos) {
                auto n = ini_numbers(v.substr(comma + 1), 2, ",");
                // Both numbers are read without checking the length, which relies on ini_numbers
                // returning as many entries as it was asked for. The casts keep the low eight
                // bits, so 257 becomes 1.
                q.shared = static_cast<std::uint8_t>(n[0]);
                q.mode = static_cast<std::uint8_t>(n[1]);
            }
            return;
        }
        default: break;
    }
    // From here the member's type picks the conversion, not f.form, so the row and the record's
    // declaration must agree. A type that matches no branch compiles and does nothing, which means
    // a new member type needs a branch in all four lambdas of this file.
    with_member(r, f.number, [&](auto& m) {
        using T = std::remove_reference_t<decltype(m)>;
        if constexpr (std::is_same_v<T, std::string>) {
            // The capacity is one less than the stored size, which leaves room for the closing
            // NUL: a field of 45 bytes takes 44 characters.
            m = cut(v, f.capacity);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            m = ini_number(v);
        } else if constexpr (std::is_same_v<T, std::uint8_t>) {
            m = static_cast<std::uint8_t>(ini_number(v));
        } else if constexpr (std::is_same_v<T, bool>) {
            // The first letter alone decides, in either case: "Yes" is true, while "1", "true" and
            // an empty value are false.
            m = !v.empty() && (v[0] == 'Y' || v[0] == 'y');
        } else if constexpr (std::is_same_v<T, std::array<bool, 9>>) {
            // Flags are positional and a short text leaves the rest off: "101" sets flags 0 and 2
            // and clears the other seven. The length test must stay in front of the character test
            // to keep the read inside the text.
            for (std::size_t i = 0; i < m.size(); ++i) m[i] = i < v.size() && v[i] == '1';
        } else if constexpr (std::is_same_v<T, quad> || std::is_same_v<T, pair>) {
            // The count asked for is the member's own size, four for a quad and two for a pair.
            // The copy runs over everything returned, so that count is also what keeps it within
            // the member.
            auto n = ini_numbers(v, m.size());
            std::copy(n.begin(), n.end(), m.begin());
        } else if constexpr (std::is_same_v<T, font_description>) {
            std::size_t comma = v.find(',');
            m.face = cut(v.substr(0, comma), font_face_capacity);
            // The case without a comma needs its own branch: npos + 1 wraps to 0, so substr would
            // return the whole value and the face name would be parsed as numbers. With
            // "Sans,20,1" the face is Sans, the height 20 and the style 1.
            auto n = ini_numbers(comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1),
                                 2, ",\r\n");
            m.height = static_cast<std::int16_t>(n[0]);
            // A missing or zero height is replaced by 15, while negative heights are kept. The
            // test follows the narrowing to 16 bits, so it also catches a number whose low 16 bits
            // are zero, such as 65536. This applies to text input; decode_font keeps a stored
            // zero.
            if (m.height == 0) m.height = 15;
            m.style = static_cast<std::uint8_t>(n[1]);
        }
    });
}

// Builds the values in the order in which set_field parses them, and the caller's format must have
// conversions to match: four for a quad, three for a font or a used quick folder, two for a pair,
// otherwise one. slot matters for quick folders alone.
std::vector<format_arg> field_args(const settings_record& r, const field_info& f, int slot) {
    std::vector<format_arg> a;
    switch (f.form) {
        case value_form::pyn_copy_self:
            // The ask flag has to be tested first, because copy_self is also 1 after "P" and would
            // otherwise be written as "Y".
            a.emplace_back(std::string(r.copy_self_ask ? "P" : yn(r.copy_self != 0)));
            return a;
        case value_form::pyn:
            a.emplace_back(std::string(r.confirm_reading == pyn::ask ? "P" : yn(r.confirm_reading == pyn::yes)));
            return a;
        case value_form::quick_folder: {
            // The modulo keeps the index in range by wrapping, so with six slots a request for
            // slot 7 reads slot 1. Callers must therefore bound their own loop, as no result marks
            // the end.
            const quick_folder& q = r.quick_folders[static_cast<std::size_t>(slot) % quick_folder_slots];
            // An empty list, rather than an empty name with two zeros, is the signal field_line
            // uses to write a blank entry.
            if (q.file_name.empty()) return a;
            a.emplace_back(cut(q.file_name, file_name_capacity));
            a.emplace_back(long(q.shared));
            a.emplace_back(long(q.mode));
            return a;
        }
        default: break;
    }
    with_member(r, f.number, [&](const auto& m) {
        using T = std::remove_cvref_t<decltype(m)>;
        if constexpr (std::is_same_v<T, std::string>) {
            // Cutting comes before quoting, so whatever ini_quote adds does not count against the
            // capacity. Font faces and quick folder names go out without ini_quote.
            a.emplace_back(ini_quote(cut(m, f.capacity)));
        } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint8_t>) {
            // Widening to long lets both widths share one kind of argument and keeps an 8-bit
            // value from being taken as a character.
            a.emplace_back(long(m));
        } else if constexpr (std::is_same_v<T, bool>) {
            a.emplace_back(std::string(yn(m)));
        } else if constexpr (std::is_same_v<T, std::array<bool, 9>>) {
            std::string s;
            // Writes all nine positions, including trailing zeros, although set_field accepts a
            // shorter text.
            for (bool b : m) s += b ? '1' : '0';
            a.emplace_back(s);
        } else if constexpr (std::is_same_v<T, quad> || std::is_same_v<T, pair>) {
            for (auto v : m) a.emplace_back(long(v));
        } else if constexpr (std::is_same_v<T, font_description>) {
            a.emplace_back(cut(m.face, font_face_capacity));
            a.emplace_back(long(m.height));
            a.emplace_back(long(m.style));
        }
    });
    return a;
}

std::string field_line(const settings_record& r, const field_info& f, std::string_view format, int slot) {
    auto args = field_args(r, f, slot);
    // An unused slot keeps just the literal start of the format: "Quick=%s,%d,%d" gives "Quick=".
    // If the format has no percent sign, find returns npos and the minimum selects the whole text.
    // The blank entry matters on reading, since set_field lets it occupy a slot and later folders
    // keep their positions.
    if (f.form == value_form::quick_folder && args.empty())
        return std::string(format.substr(0, std::min(format.size(), format.find('%'))));
    return format_text(format, args);
}

// The layout is 32 bytes of face, 2 of height, 1 of style and 1 of zero, 36 in all. The last byte
// is written explicitly because this overload does not clear its output, and equal fonts should
// give equal bytes. A negative height is stored as its 16-bit pattern, so -13 becomes 65523 and
// get_i16le reads it back as -13.
void encode(const font_description& f, std::span<std::uint8_t, font_description_size> out) {
    put_text(out, 0, f.face, 32);
    put_u16le(out, 32, static_cast<std::uint16_t>(f.height));
    put_u8(out, 34, f.style);
    put_u8(out, 35, 0);
}

// The final byte of the block is skipped, as it carries no value.
font_description decode_font(std::span<const std::uint8_t, font_description_size> in) {
    font_description f;
    f.face = get_text(in, 0, 32);
    f.height = get_i16le(in, 32);
    f.style = get_u8(in, 34);
    return f;
}

void encode(const settings_record& r, std::span<std::uint8_t, settings_record_size> out) {
    // Clearing must come before the loop, because it wipes the whole image. It gives the tail
    // after the last field, which ends at 1302 + 16 = 1318, a fixed content, so equal records do
    // not differ there by leftover memory.
    std::fill(out.begin(), out.end(), 0);
    for (const auto& f : fields) {
        // The block starts at the field, so positions passed to the put functions below are
        // relative to it, not to the record.
        auto b = out.subspan(f.offset, f.size);
        switch (f.form) {
            case value_form::pyn_copy_self:
                put_u32le(b, 0, static_cast<std::uint32_t>(r.copy_self));
                put_u8(b, 4, r.copy_self_ask ? 1 : 0);
                // continue goes on to the next row. A break would merely leave the switch and run
                // the generic step below for a field that is already done.
                continue;
            case value_form::pyn:
                // The enumerator's numeric value is what gets stored, so renumbering pyn would
                // change the image; decode_settings expects 1 for yes and 2 for ask.
                put_u8(b, 0, static_cast<std::uint8_t>(r.confirm_reading));
                continue;
            case value_form::quick_folder:
                for (int i = 0; i < quick_folder_slots; ++i) {
                    const auto& q = r.quick_folders[i];
                    // Entries are 15 bytes apart: slot 2 has its name at 30, shared at 43 and mode
                    // at 44 within the block, which puts the name at 1241 in the record. Unused
                    // slots are written too, so positions survive a round trip.
                    put_text(b, i * 15, q.file_name, file_name_capacity + 1);
                    put_u8(b, i * 15 + 13, q.shared);
                    put_u8(b, i * 15 + 14, q.mode);
                }
                continue;
            default: break;
        }
        // The member arrives as const here, so the type is stripped of const as well as of the
        // reference. Stripping the reference alone would leave const types that match no branch,
        // and nothing would be written.
        with_member(r, f.number, [&](const auto& m) {
            using T = std::remove_cvref_t<decltype(m)>;
            if constexpr (std::is_same_v<T, std::string>) {
                put_text(b, 0, m, f.size);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                put_u32le(b, 0, static_cast<std::uint32_t>(m));
            } else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, bool>) {
                put_u8(b, 0, static_cast<std::uint8_t>(m));
            } else if constexpr (std::is_same_v<T, std::array<bool, 9>>) {
                for (std::size_t i = 0; i < m.size(); ++i) put_u8(b, i, m[i] ? 1 : 0);
            } else if constexpr (std::is_same_v<T, quad> || std::is_same_v<T, pair>) {
                // Each number takes four bytes, so the quad of field 42 occupies 526, 530, 534 and
                // 538.
                for (std::size_t i = 0; i < m.size(); ++i) put_u32le(b, 4 * i, static_cast<std::uint32_t>(m[i]));
            } else if constexpr (std::is_same_v<T, font_description>) {
                // subspan with run-time arguments loses the fixed length that the font overload
                // asks for, so it is restated here. This is valid because the font rows have a
                // size of 36.
                encode(m, std::span<std::uint8_t, font_description_size>(b.data(), font_description_size));
            }
        });
    }
}

// Reads the image through the same rows and the same relative positions as encode. Values are not
// cut or given defaults as in set_field, apart from the flag and enum bytes, which are normalised.
settings_record decode_settings(std::span<const std::uint8_t, settings_record_size> in) {
    settings_record r;
    for (const auto& f : fields) {
        auto b = in.subspan(f.offset, f.size);
        switch (f.form) {
            case value_form::pyn_copy_self:
                r.copy_self = static_cast<std::int32_t>(get_u32le(b, 0));
                r.copy_self_ask = get_u8(b, 4) != 0;
                continue;
            case value_form::pyn: {
                std::uint8_t v = get_u8(b, 0);
                // Bytes other than 1 and 2 become "no", so a stray value cannot produce a pyn
                // outside its three enumerators.
                r.confirm_reading = v == 2 ? pyn::ask : v == 1 ? pyn::yes : pyn::no;
                continue;
            }
            case value_form::quick_folder:
                for (int i = 0; i < quick_folder_slots; ++i) {
                    auto& q = r.quick_folders[i];
                    // The name is read with its full 13 bytes, NUL included, matching the width
                    // encode writes. An empty name again means an unused slot.
                    q.file_name = get_text(b, i * 15, file_name_capacity + 1);
                    q.shared = get_u8(b, i * 15 + 13);
                    q.mode = get_u8(b, i * 15 + 14);
                }
                continue;
            default: break;
        }
        with_member(r, f.number, [&](auto& m) {
            using T = std::remove_cvref_t<decltype(m)>;
            if constexpr (std::is_same_v<T, std::string>) {
                m = get_text(b, 0, f.size);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                m = static_cast<std::int32_t>(get_u32le(b, 0));
            } else if constexpr (std::is_same_v<T, std::uint8_t>) {
                m = get_u8(b, 0);
            } else if constexpr (std::is_same_v<T, bool>) {
                // A non-zero byte counts as true, and encode writes true as 1, so a stored 5 comes
                // back as 1 after a round trip.
                m = get_u8(b, 0) != 0;
            } else if constexpr (std::is_same_v<T, std::array<bool, 9>>) {
                for (std::size_t i = 0; i < m.size(); ++i) m[i] = get_u8(b, i) != 0;
            } else if constexpr (std::is_same_v<T, quad> || std::is_same_v<T, pair>) {
                for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::int32_t>(get_u32le(b, 4 * i));
            } else if constexpr (std::is_same_v<T, font_description>) {
                m = decode_font(std::span<const std::uint8_t, font_description_size>(b.data(), font_description_size));
            }
        });
    }
    return r;
}

}  // namespace dm
