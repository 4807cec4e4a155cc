/*
 * Converts a book's header, entries and index records between memory and their fixed disk layouts,
 * and defines the comparison by which names and keys are sorted and searched. Each encode clears
 * the record and then puts the fields at fixed offsets; the matching decode refuses a short buffer
 * and reads the same offsets. The two must change together, or existing files would be misread.
 */
#include "addressing/book_records.h"

#include <algorithm>
#include <cassert>

#include "mime/oem.h"
#include "platform/coding.h"

namespace dm {

void encode(const book_header& h, std::span<std::uint8_t, book_header_size> out) {
    // Clearing first makes the gaps between fields zero instead of whatever the caller's buffer
    // held.
    std::fill(out.begin(), out.end(), 0);
    put_text(out, 0, h.title, book_title_width);
    put_u8(out, 52, h.exclude_from_aliases ? 1 : 0);
    put_u8(out, 53, h.paste_mode);
    put_u8(out, 54, h.sort_order);
    // The placement values are signed. The cast keeps their bits, so -1 is stored as 0xFFFF and
    // get_i16le gives -1 again.
    put_u16le(out, 64, static_cast<std::uint16_t>(h.left));
    put_u16le(out, 66, static_cast<std::uint16_t>(h.top));
    put_u16le(out, 68, static_cast<std::uint16_t>(h.width));
    put_u16le(out, 70, static_cast<std::uint16_t>(h.height));
}

bool decode(std::span<const std::uint8_t> in, book_header& h) {
    if (in.size() < book_header_size) return false;
    h.title = get_text(in, 0, book_title_width);
    // Here just the value 1 counts as set, while in the next two bytes anything but 0 selects the
    // second choice.
    h.exclude_from_aliases = get_u8(in, 52) == 1;
    h.paste_mode = get_u8(in, 53) ? book_paste_addresses : book_paste_names;
    h.sort_order = get_u8(in, 54) ? book_sort_by_key : book_sort_by_name;
    h.left = get_i16le(in, 64);
    h.top = get_i16le(in, 66);
    h.width = get_i16le(in, 68);
    h.height = get_i16le(in, 70);
    return true;
}

namespace {

// Offset and width by entry_field number; encode and decode both loop over this table. The first
// nine fields touch, as in 2 + 40 = 42, but the picture starts at 446, four bytes after the e-mail
// address ends at 442.
constexpr entry_field_layout layouts[entry_field_count] = {
    {2, 40}, {42, 40}, {82, 12}, {94, 60}, {154, 60}, {214, 24}, {238, 24}, {262, 80}, {342, 100}, {446, 9},
};

}  // namespace

entry_field_layout field_layout(entry_field f) { return layouts[static_cast<int>(f)]; }

std::string& field_of(book_entry& e, entry_field f) {
    switch (f) {
        case entry_field::name: return e.name;
        case entry_field::company: return e.company;
        case entry_field::key: return e.key;
        case entry_field::street: return e.street;
        case entry_field::post: return e.post;
        case entry_field::phone: return e.phone;
        case entry_field::fax: return e.fax;
        case entry_field::notes: return e.notes;
        case entry_field::email: return e.email;
        // Leaving the switch here lets the final return serve the picture and also give the
        // function a result for a value outside the enum.
        case entry_field::picture: break;
    }
    return e.picture;
}

// The cast lets one switch serve both overloads. The other one just picks a member and writes
// nothing, and the reference returned here is const again.
const std::string& field_of(const book_entry& e, entry_field f) {
    return field_of(const_cast<book_entry&>(e), f);
}

void encode(const book_entry& e, std::span<std::uint8_t, book_entry_size> out) {
    std::fill(out.begin(), out.end(), 0);
    put_u16le(out, 0, e.flags);
    for (int i = 0; i < entry_field_count; ++i) {
        auto f = static_cast<entry_field>(i);
        put_text(out, layouts[i].offset, field_of(e, f), layouts[i].width);
    }
}

bool decode(std::span<const std::uint8_t> in, book_entry& e) {
    if (in.size() < book_entry_size) return false;
    e.flags = get_u16le(in, 0);
    for (int i = 0; i < entry_field_count; ++i)
        field_of(e, static_cast<entry_field>(i)) = get_text(in, layouts[i].offset, layouts[i].width);
    return true;
}

void encode(const index_record& r, std::span<std::uint8_t, book_index_size> out) {
    std::fill(out.begin(), out.end(), 0);
    put_u16le(out, 0, r.flags);
    put_text(out, 2, r.key, 12);
    // The number has 16 bits on disk: 65536 would be stored as 0 and point at the first entry. The
    // assert is gone when NDEBUG is defined, so the caller must keep to the limit.
    assert(r.entry_number < book_max_entries);
    put_u16le(out, 14, static_cast<std::uint16_t>(r.entry_number));
    put_text(out, 16, r.name, index_name_width);
    put_text(out, 52, r.phone, 12);
}

bool decode(std::span<const std::uint8_t> in, index_record& r) {
    if (in.size() < book_index_size) return false;
    r.flags = get_u16le(in, 0);
    r.key = get_text(in, 2, 12);
    r.entry_number = get_u16le(in, 14);
    r.name = get_text(in, 16, index_name_width);
    r.phone = get_text(in, 52, 12);
    return true;
}

// Cuts the copies to what the record can hold, 11 characters of key and phone and 35 of the name,
// so a record made here equals one read back from disk.
index_record index_of(const book_entry& e, std::uint32_t number) {
    index_record r;
    r.flags = e.flags;
    r.key = e.key.substr(0, 11);
    r.entry_number = number;
    r.name = e.name.substr(0, index_name_width - 1);
    r.phone = e.phone.substr(0, 11);
    return r;
}

// Goes byte by byte over the common length, then puts the shorter text first: "ann" comes before
// "Anna", and "ann" equals "ANN". The casts keep bytes above 127 from becoming negative. Searches
// by halving need an index sorted with this same function.
int book_compare(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int x = oem_upper(static_cast<unsigned char>(a[i]));
        int y = oem_upper(static_cast<unsigned char>(b[i]));
        if (x != y) return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// An empty prefix matches any text, which is why expand_key and complete_address turn empty input
// away first.
bool book_prefix(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && book_compare(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace dm
