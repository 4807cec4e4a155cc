#include "store/desktop_file.h"

#include <algorithm>
#include <cassert>

#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/safe_file.h"

namespace dm {

void encode(const desktop_record& r, std::span<std::uint8_t, desktop_record_size> out) {
    std::fill(out.begin(), out.end(), 0);
    std::copy(r.data.begin(), r.data.end(), out.begin());
    put_text(out, 78, r.title, desktop_title_width);
    put_text(out, 142, r.class_name, desktop_class_width);
    for (std::size_t i = 0; i < 4; ++i)
        put_u16le(out, 182 + 2 * i, static_cast<std::uint16_t>(r.minimised_rect[i]));
    out[190] = r.minimised ? 1 : 0;
    out[191] = 0;
}

bool decode(std::span<const std::uint8_t> in, desktop_record& r) {
    if (in.size() < desktop_record_size) return false;
    desktop_record d;
    std::copy(in.begin(), in.begin() + desktop_data_size, d.data.begin());
    // Both texts are NUL-terminated in their fields: a field filled to
    // its last byte holds one character fewer than its width.
    d.title = get_text(in, 78, desktop_title_width - 1);
    d.class_name = get_text(in, 142, desktop_class_width - 1);
    for (std::size_t i = 0; i < 4; ++i) d.minimised_rect[i] = get_i16le(in, 182 + 2 * i);
    if (d.class_name.empty() || in[190] > 1) return false;
    // A class name is a plain word; anything else is not a record.
    for (char c : d.class_name)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) return false;
    d.minimised = in[190] == 1;
    r = std::move(d);
    return true;
}

std::string desktop_data_path(const desktop_record& r) {
    return get_text(r.data, 0, desktop_data_size);
}

std::optional<std::string> desktop_path_form(std::string_view path, std::string_view home) {
    if (path.size() < desktop_data_size) return std::string(path);
    std::string base = to_slashes(home);
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string p = to_slashes(path);
    if (base.empty() || p.size() <= base.size() + 1 || p.compare(0, base.size(), base) != 0 ||
        p[base.size()] != '/')
        return std::nullopt;
    std::string below = p.substr(base.size() + 1);
    if (below.size() >= desktop_data_size) return std::nullopt;
    return below;
}

std::string desktop_file_path(std::string_view stored, std::string_view home) {
    std::string p = to_slashes(stored);
    if (p.empty() || p[0] == '/') return p;
    return path_join(home, p);
}

std::string desktop_folder_title(std::string_view title) {
    auto cut = title.rfind(" (");
    return std::string(cut == std::string_view::npos ? title : title.substr(0, cut));
}

std::vector<desktop_record> read_desktop_file(std::string_view path) {
    std::vector<desktop_record> out;
    auto bytes = read_file(path);
    if (!bytes) return out;
    auto all = as_bytes(*bytes);
    for (std::size_t off = 0; off + desktop_record_size <= all.size(); off += desktop_record_size) {
        desktop_record r;
        if (decode(all.subspan(off, desktop_record_size), r)) out.push_back(std::move(r));
    }
    return out;
}

bool write_desktop_file(std::string_view path, const std::vector<desktop_record>& records) {
    std::string bytes(records.size() * desktop_record_size, '\0');
    auto* base = reinterpret_cast<std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < records.size(); ++i)
        encode(records[i], std::span<std::uint8_t, desktop_record_size>(base + i * desktop_record_size,
                                                                        desktop_record_size));
    return write_file_atomic(path, bytes);
}

}  // namespace dm
