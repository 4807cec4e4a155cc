#include "store/summary.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/coding.h"

namespace dm {

void encode(const message_summary& s, std::span<std::uint8_t, summary_size> out) {
    std::memset(out.data(), 0, summary_size);
    put_u32le(out, summary_flags_at, s.flags);
    put_u32le(out, summary_offset_at, s.offset);
    put_u16le(out, summary_index_at, s.index);
    put_text(out, summary_file_name_at, s.file_name.view(), 14);
    put_text(out, summary_sender_at, s.sender.view(), 30);
    put_text(out, summary_subject_at, s.subject.view(), 36);
    put_text(out, summary_date_text_at, s.date_text.view(), 16);
    put_u8(out, summary_colour_at, s.colour);
    put_u32le(out, summary_date_value_at, static_cast<std::uint32_t>(s.date_value));
    put_u32le(out, summary_size_at, s.size);
}

namespace {

// A NUL-padded field straight into a fixed text (no temporary strings: a
// folder's list is decoded 100 000 records at a time). The field's bytes
// are copied whole and the text ends at its first NUL; a field without
// one ends at the fixed text's capacity.
template <std::size_t N>
void read_field(std::span<const std::uint8_t> in, std::size_t off, std::size_t width, fixed_text<N>& out) {
    const std::size_t n = std::min(width, N - 1);
    std::memcpy(out.bytes, in.data() + off, n);
    std::memset(out.bytes + n, 0, N - n);
}

}  // namespace

bool decode(std::span<const std::uint8_t> in, message_summary& s) {
    if (in.size() < summary_size) return false;
    s.flags = get_u32le(in, summary_flags_at);
    s.offset = get_u32le(in, summary_offset_at);
    s.index = get_u16le(in, summary_index_at);
    read_field(in, summary_file_name_at, 14, s.file_name);
    read_field(in, summary_sender_at, 30, s.sender);
    read_field(in, summary_subject_at, 36, s.subject);
    read_field(in, summary_date_text_at, 16, s.date_text);
    s.colour = get_u8(in, summary_colour_at);
    s.date_value = static_cast<std::int32_t>(get_u32le(in, summary_date_value_at));
    s.size = get_u32le(in, summary_size_at);
    return true;
}

}  // namespace dm
