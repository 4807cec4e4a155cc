// The program's printf-style formatter, for the formats of the resource
// file: message texts, header templates and the settings writer's lines.
//
// Conversions %s %c %d %i %u %x %X %o, with the flags "-+ #0", a width, a
// precision and any size letters (h l L q j z t, which change nothing),
// take the next argument in order:
//   - %s a text as it stands, a number as its decimal text; the precision
//     keeps that many characters, the width pads with blanks;
//   - %d %i a number, or a text by its leading number (ini_number); %u %x
//     %X %o the same taken as an unsigned 32-bit value, as the settings
//     files have always held them;
//   - %c the first character of a text, or the number as a character.
// A conversion with no argument left gives nothing; "%%" is "%"; any other
// "%" sequence, and a "%" at the end, are copied as they stand.
//
// Nothing is cut to fit a buffer: a text of any length and a width of up
// to format_width_limit pass whole. A larger width or precision is taken as
// the limit, so that a damaged format cannot make the program pad
// gigabytes. The format never reaches the C library's varargs, so a format
// from a file cannot read past its arguments.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace dm {

constexpr int format_width_limit = 65535;

using format_arg = std::variant<long, std::string>;

std::string format_text(std::string_view format, std::span<const format_arg> args);

}  // namespace dm
