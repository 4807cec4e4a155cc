// The item record: one line of a tray, of the folder manager and of the
// selector (82 bytes, little-endian).
//
//   offset  width  field
//   0       52     title (ANSI), at most 51 characters, NUL-padded; the
//                  file name without extension stands in when it is empty
//   52      14     file name, NUL-terminated
//   66      4      flags (item_* below)
//   70      4      number of messages (index entries minus deleted ones)
//   74      4      number of unread messages
//   78      4      depth in the tray tree (0 = in the main tray)
//
// The clipboard file TRAYSAVE.DM holds one such record between a cut and
// its paste; other copies of the program read it: the layout never changes.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dm {

constexpr std::size_t item_record_size = 82;
constexpr std::size_t item_title_capacity = 51;
constexpr std::size_t item_name_capacity = 13;

// Item flags; stored in TRAYSAVE.DM, never renumbered.
constexpr std::uint32_t item_shared = 0x1;     // lives in the type's shared directory
constexpr std::uint32_t item_tray = 0x10;      // a tray (.DMT)
constexpr std::uint32_t item_special = 0x20;   // DELETED.DMM or the copy-to-self folder
constexpr std::uint32_t item_expanded = 0x40;  // a tray shown open

struct item_record {
    std::string title;      // ANSI
    std::string file_name;  // e.g. "FOLD1A2B.DMM"
    std::uint32_t flags = 0;
    std::int32_t count = 0;
    std::int32_t unread = 0;
    std::int32_t depth = 0;

    [[nodiscard]] bool is_tray() const { return (flags & item_tray) != 0; }
    bool operator==(const item_record&) const = default;
};

// Texts longer than their fields are cut to 51 and 13 bytes.
void encode(const item_record& r, std::span<std::uint8_t, item_record_size> out);
// Fails only when fewer than item_record_size bytes are given.
[[nodiscard]] bool decode(std::span<const std::uint8_t> in, item_record& r);

// The title shown for an item: its title, or its file name without the
// extension when the title is empty.
std::string shown_title(const item_record& r);

}  // namespace dm
