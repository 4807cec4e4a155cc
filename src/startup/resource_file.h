// The resource file: the program's numbered texts, messages, name lists
// and tables, read item by item on demand.
//
// Layout (little-endian):
//
//   offset   width     field
//   0        2         format word; its high byte is never 0
//   2        2         n, the number of directory entries
//   4        7 * n     directory
//   4 + 7n   ...       item data
//
// Directory entry: u32 offset of the item's data counted from the end of
// the directory, u16 length, u8 kind. Items are numbered from 0 in
// directory order; the last entry is never read as an item. Item 0 is the
// identity (kind 115) whose first u16 must be 231.
//
// Kind 3, a list of texts: 6 unread bytes, u16 count c, c + 1 u32 offsets
// counted from the end of the offset table, then NUL-terminated texts.
// Kind 10, a message: its first line is the box title, the rest a printf
// format taking up to two arguments.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace dm {

// Item kinds. These numbers are written in the file; never renumber them.
constexpr int item_any = -1;
constexpr int item_text = 1;
constexpr int item_list = 3;
constexpr int item_table = 6;       // binary tables (charset tables, base64)
constexpr int item_message = 10;
constexpr int item_key_table = 20;  // settings key tables: 52-byte entries
constexpr int item_index = 25;      // charset index: 22-byte entries
constexpr int item_font = 77;       // 36-byte font description
constexpr int item_identity = 115;
constexpr std::uint16_t resource_identity_value = 231;

constexpr std::size_t resource_entry_size = 7;

struct resource_entry {
    std::uint32_t offset = 0;
    std::uint16_t length = 0;
    std::uint8_t kind = 0;
};

class resource_file {
public:
    resource_file() = default;
    ~resource_file();
    resource_file(const resource_file&) = delete;
    resource_file& operator=(const resource_file&) = delete;
    resource_file(resource_file&& o) noexcept;
    resource_file& operator=(resource_file&& o) noexcept;

    enum class open_result { ok, not_found, invalid };
    // Opens and checks header, directory and identity item.
    open_result open(std::string_view path);
    void close();
    bool is_open() const { return fd_.ok(); }
    const std::string& path() const { return path_; }

    // Number of readable items (directory entries minus the last one).
    std::size_t item_count() const { return entries_.empty() ? 0 : entries_.size() - 1; }
    std::optional<resource_entry> item_info(int number) const;
    // The item's bytes (at most max_length), or nullopt when the number is
    // out of range, the kind does not match or the read fails.
    std::optional<std::string> read_item(int number, int kind = item_any,
                                         std::size_t max_length = 65535) const;
    std::optional<std::vector<std::string>> read_list(int number) const;
    // A kind-1 text up to its first NUL.
    std::optional<std::string> read_text(int number) const;
    // The kind-10 item formatted with the two arguments: title and text.
    struct message {
        std::string title;
        std::string text;
    };
    std::optional<message> message_text(int number, std::string_view a = {},
                                        std::string_view b = {}) const;

private:
    unique_fd fd_;
    std::string path_;
    std::uint32_t data_offset_ = 0;
    std::vector<resource_entry> entries_;
};

// A message format filled with up to two text arguments by format_text
// (startup/text_format.h).
std::string format_message(std::string_view format, std::string_view a, std::string_view b);

// The program's open resource file (empty until open_resources()).
resource_file& resources();

// Finds and opens the program's resource file: "WINDM<code>.DAT" when a
// language code is set, else "WINDMAIL.DAT", in the program directory.
// Shows "%s is invalid, or an incorrect version." in a stop box titled
// "Resource file error" for a bad file.
resource_file::open_result open_resources(std::string_view program_dir,
                                          std::string_view language_code);
void close_resources();

// The string table: short texts by number, in "WINDMSTR.DAT" beside the
// resource file (or in the program directory). nullopt when the file or the
// text is missing.
std::optional<std::string> string_table_text(int number);
// The text, or fallback when the table lacks it or holds it empty.
std::string string_table_text_or(int number, const char* fallback);
constexpr const char* string_table_file = "WINDMSTR.DAT";

// Parses a list item's bytes (shared with the charset files' reader).
std::optional<std::vector<std::string>> parse_list_item(std::string_view bytes);

}  // namespace dm
