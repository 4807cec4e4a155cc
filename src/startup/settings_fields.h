// The table of the settings record's persistent fields: for each field
// number its value form, its section in DMAIL.INI, its offset in the
// stored form and its capacity; and the reading and writing of one field's
// value. Used by the loader and saver (settings.cpp) and by dmtool.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startup/ini_file.h"
#include "startup/settings.h"
#include "startup/text_format.h"

namespace dm {

enum class value_form : std::uint8_t {
    text,          // copied up to the capacity
    number32,      // decimal, leading-digits rule
    number8,       // the same, low 8 bits kept
    yes_no,        // "Y" in either case is yes
    pyn_copy_self, // field 3: "P" ask (and on), "Y", "N"
    pyn,           // field 13
    flag_string,   // field 10: nine characters, "1" on
    quad,          // four numbers separated by commas, blanks, tabs or line ends
    pair,          // two such numbers
    font,          // name, size, style; a size of 0 becomes 15
    quick_folder,  // field 82: name, shared flag, mode; six slots
};

struct field_info {
    int number;
    value_form form;
    char section;          // 'A' or 'B'
    std::uint16_t offset;  // in the stored form
    std::uint16_t size;    // bytes in the stored form
    std::uint16_t capacity;  // characters, for text forms
};

// The field's entry, or nullptr for a number without a field.
const field_info* find_field(int number);

// The write order of section A and of section B (field 82 once; it is
// written as six lines).
const std::vector<int>& section_a_order();
const std::vector<int>& section_b_order();

// Sets a field from a value read from a file. quick_slot counts the
// entries of field 82 met in the current section (at most six are taken;
// later ones are ignored).
void set_field(settings_record& r, const field_info& f, std::string_view value, int& quick_slot);

// The arguments of a field's write format (for field 82 the entry `slot`).
// An empty quick-folder entry gives no arguments.
std::vector<format_arg> field_args(const settings_record& r, const field_info& f, int slot = 0);

// One written line of a field: the format filled with field_args(); an
// empty quick-folder entry keeps the format's text up to its first
// conversion (the key and "= ").
std::string field_line(const settings_record& r, const field_info& f, std::string_view format,
                       int slot = 0);

}  // namespace dm
