// The message summary: the record that describes one stored message in
// every list and index of the program (status flags, where the message
// lives, sender, subject, date and size). This header holds the in-memory
// form; src/store/summary.h turns it into the 118-byte stored record.
//
// Texts are fixed-width, NUL-terminated byte fields as in the stored
// record, so that a loaded list of 100 000 messages is one compact array.
//
// Failures: none; nothing here reads, writes or fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dm {

// A NUL-terminated text of at most N - 1 bytes.
template <std::size_t N>
struct fixed_text {
    char bytes[N] = {};

    std::string_view view() const { return {bytes, ::strnlen(bytes, N)}; }
    bool empty() const { return bytes[0] == 0; }
    // Stores text cut to N - 1 bytes.
    void assign(std::string_view text) {
        std::size_t n = std::min(text.size(), N - 1);
        std::memset(bytes, 0, N);
        std::memcpy(bytes, text.data(), n);
    }
    void clear() { std::memset(bytes, 0, N); }
    static constexpr std::size_t capacity = N - 1;
};

// Status flag bits. These values are written into index files and into
// messages (X-DMFLAGS); never renumber them.
constexpr std::uint32_t flag_attachment_files = 0x00000001;  // X-File references
constexpr std::uint32_t flag_uuencoded = 0x00000002;
constexpr std::uint32_t flag_encrypted = 0x00000004;
constexpr std::uint32_t flag_expired = 0x00000010;
constexpr std::uint32_t flag_selected = 0x00000040;  // in a list only, never stored
constexpr std::uint32_t flag_read = 0x00000080;
constexpr std::uint32_t flag_confirm_reading = 0x00002000;
constexpr std::uint32_t flag_copy_to_self = 0x00020000;
constexpr std::uint32_t flag_deleted = 0x00040000;  // folder entries only
constexpr std::uint32_t flag_mime = 0x00080000;
constexpr std::uint32_t flag_replied = 0x00100000;
constexpr std::uint32_t flag_forwarded = 0x00200000;
constexpr std::uint32_t flag_urgent = 0x00400000;
constexpr std::uint32_t flag_binhex = 0x00800000;
constexpr std::uint32_t flag_mhs = 0x01000000;
constexpr std::uint32_t flag_received = 0x02000000;
constexpr std::uint32_t flag_annotated = 0x04000000;
constexpr std::uint32_t flag_enclosures = 0x08000000;
constexpr std::uint32_t flag_transient = 0x10000000;  // in a list only, never stored
constexpr std::uint32_t flag_multipart = 0x20000000;

// Flags that only mean something in a list in memory.
constexpr std::uint32_t flags_never_stored = flag_selected | flag_transient;

// The 16-bit index field of a message registered in the registered files
// table is this base plus the slot number.
constexpr std::uint16_t registered_index_base = 65500;

struct message_summary {
    std::uint32_t flags = 0;
    std::uint32_t offset = 0;  // in the folder's message file; 0 = a file of its own
    std::uint16_t index = 0;   // position in the index file, or registered_index_base + slot
    std::uint8_t colour = 0;   // display colour 0-15, 0 = default
    std::int32_t date_value = 0;
    std::uint32_t size = 0;
    fixed_text<14> file_name;
    fixed_text<30> sender;
    fixed_text<36> subject;
    fixed_text<16> date_text;

    bool is_folder_entry() const { return offset != 0; }
    bool is_registered() const { return offset == 0 && index >= registered_index_base; }
};

}  // namespace dm
