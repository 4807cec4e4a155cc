// Recently-used lists: the address texts the user recently sent to
// (WINDMFUA.DM, 50 entries) and the directories files were recently taken
// from (WINDMFUP.DM, 10), text files in the home mailbox directory, one
// entry per line, most recent first, no two equal ignoring case.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

constexpr const char* recent_addresses_name = "WINDMFUA.DM";
constexpr const char* recent_directories_name = "WINDMFUP.DM";
constexpr std::size_t recent_addresses_max = 50;
constexpr std::size_t recent_directories_max = 10;
constexpr std::size_t recent_line_max = 255;
// What the editor records of its To and Cc fields.
constexpr std::size_t recent_field_max = 178;

std::string recent_addresses_path();
std::string recent_directories_path();

// The entries of a list file; empty when it cannot be read.
std::vector<std::string> read_recent(std::string_view path);
// Puts text at the top, drops its older copies (case ignored) and keeps at
// most max entries. False (the list unchanged) when it cannot be written.
bool record_recent(std::string_view path, std::string_view text, std::size_t max);
// Rewrites the list with these entries (after the user deleted some).
bool write_recent(std::string_view path, const std::vector<std::string>& entries);

// After a message was sent without a delivery failure: its To and then its
// Cc field, each when not empty.
void record_sent_addresses(std::string_view to, std::string_view cc);
// The directory part of a file the user chose.
void record_directory_of(std::string_view file);

}  // namespace dm
