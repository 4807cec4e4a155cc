// The desktop file DESKTOP.DM0 in the home mailbox directory: the document
// windows open at the last exit, one 192-byte record per window, in the
// order they are to be reopened. Other copies of the program on a shared
// disk read these records, so the layout is fixed:
//
//   offset  width  field
//   0       78     reopen data filled by the window itself (folders,
//                  address books and distribution lists begin with the
//                  file path, NUL-terminated)
//   78      64     window title, NUL-terminated, at most 63 characters
//   142     40     window class name, NUL-terminated
//   182     4 x 2  position of the minimised window (left, top, right,
//                  bottom, relative to the MDI client); 0 when not minimised
//   190     1      1 when the window was minimised
//   191     1      0
//
// Failures: returned; the caller reports them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

constexpr std::size_t desktop_record_size = 192;
constexpr std::size_t desktop_data_size = 78;
constexpr std::size_t desktop_title_width = 64;
constexpr std::size_t desktop_class_width = 40;
constexpr const char* desktop_file_name = "DESKTOP.DM0";

struct desktop_record {
    std::array<std::uint8_t, desktop_data_size> data{};
    std::string title;       // at most 63 characters
    std::string class_name;  // at most 39 characters
    std::array<std::int16_t, 4> minimised_rect{};
    bool minimised = false;
    bool operator==(const desktop_record&) const = default;
};

void encode(const desktop_record& r, std::span<std::uint8_t, desktop_record_size> out);
// False when the bytes are not a record: no class name, or a minimised
// flag other than 0 or 1 (a file of some other kind, or damage).
[[nodiscard]] bool decode(std::span<const std::uint8_t> in, desktop_record& r);

// The path at the start of the reopen data (up to its first NUL).
std::string desktop_data_path(const desktop_record& r);

// A file's path as reopen data holds it: the path itself when it fits the
// 78 bytes with its NUL, else, for a file below the home mailbox directory,
// its part below that directory when that fits; nullopt when neither fits
// (the window cannot be kept in the desktop, and is never saved cut).
[[nodiscard]] std::optional<std::string> desktop_path_form(std::string_view path, std::string_view home);
// The file a stored path names: a relative path lies below the home
// mailbox directory; an absolute one (or an empty one) stays as it is.
std::string desktop_file_path(std::string_view stored, std::string_view home);
// A folder window's title without the message count it appends: cut
// before the last " (".
std::string desktop_folder_title(std::string_view title);

// The records of a desktop file, skipping records that do not decode and
// a short piece at the end. Empty when the file is missing.
std::vector<desktop_record> read_desktop_file(std::string_view path);
// Replaces the file with these records (written whole, then renamed into
// place, so a failed write keeps the old desktop). False on failure.
[[nodiscard]] bool write_desktop_file(std::string_view path, const std::vector<desktop_record>& records);

}  // namespace dm
