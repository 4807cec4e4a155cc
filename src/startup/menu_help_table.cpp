/*
 * Turns the fixed-size entries of a resource item into a map from command number to help text,
 * which is loaded once and then searched.
 */
#include "startup/menu_help_table.h"

#include <cstdint>

#include "platform/coding.h"
#include "startup/resource_file.h"

namespace dm {
namespace {

constexpr std::size_t entry_size = 82;
constexpr std::size_t text_width = 80;
constexpr std::uint16_t end_of_table = 65535;

}  // namespace

std::map<int, std::string> parse_menu_help(std::string_view table) {
    std::map<int, std::string> out;
    auto b = as_bytes(table);
    for (std::size_t off = 0; off + entry_size <= b.size(); off += entry_size) {
        std::uint16_t id = get_u16le(b, off);
        if (id >= end_of_table) break;
        // emplace keeps the first text when a number occurs twice.
        out.emplace(id, get_text(b, off + 2, text_width));
    }
    return out;
}

std::string menu_help_text(int id) {
    // The static is filled on the first call; a failed read leaves an empty map that is not tried
    // again.
    static const std::map<int, std::string> table = [] {
        auto bytes = resources().read_item(menu_help_item);
        return bytes ? parse_menu_help(*bytes) : std::map<int, std::string>{};
    }();
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}

}  // namespace dm
