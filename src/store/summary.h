// The stored message summary: the 118-byte record of index files (.DMI)
// and the element of every message list.
//
//   offset  width  field
//   0       4      status flags (parse/message_summary.h)
//   4       4      offset of the message in the folder's message file;
//                  0 = the message is a file of its own
//   8       2      folder entry: its 0-based position in the index file;
//                  own file: 0, or 65500 + slot when registered
//   10      14     file name, NUL-terminated
//   24      30     sender text, NUL-terminated (OEM set in index files)
//   54      36     subject, NUL-terminated (OEM set in index files)
//   90      16     date text "%2d %s %02d %2d:%02d", NUL-terminated
//   106     2      zero
//   108     1      display colour 0-15
//   109     1      zero
//   110     4      date value (signed)
//   114     4      size of the message in bytes (its 0x1A included)
//
// All numbers are little-endian. Other copies of the program on a shared
// disk read these files: the layout never changes.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "parse/message_summary.h"

namespace dm {

constexpr std::size_t summary_size = 118;

// Where each field of the table above begins: for the codec, and for the
// passes that read a field or two of a stored record without decoding it.
constexpr std::size_t summary_flags_at = 0, summary_offset_at = 4, summary_index_at = 8, summary_file_name_at = 10,
                      summary_sender_at = 24, summary_subject_at = 54, summary_date_text_at = 90,
                      summary_colour_at = 108, summary_date_value_at = 110, summary_size_at = 114;

void encode(const message_summary& s, std::span<std::uint8_t, summary_size> out);
// Fails only when fewer than summary_size bytes are given. Text fields are
// read up to their first NUL or their width.
[[nodiscard]] bool decode(std::span<const std::uint8_t> in, message_summary& s);

}  // namespace dm
