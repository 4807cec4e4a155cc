/*
 * Rounds a buffer inward to 2 MB bounds and asks the kernel to back that range with huge pages,
 * once /proc/buddyinfo shows enough free blocks. advise_huge_pages reads that text and
 * free_huge_blocks only parses it.
 */
#include "platform/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/fs.h"

namespace dm {
namespace {

constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;

}  // namespace

std::size_t free_huge_blocks(std::string_view text, std::size_t page_size) {
    // The zero test comes first because the remainder would divide by it. Pages of 4096 bytes give
    // huge_order 9, as 512 of them make 2 MB.
    if (page_size == 0 || huge % page_size != 0) return 0;
    int huge_order = 0;
    while ((std::size_t{1} << huge_order) * page_size < huge) ++huge_order;
    // Each line: "Node 0, zone   Normal" and then the count of free blocks
    // of 2^0, 2^1, ... pages.
    std::size_t blocks = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::size_t zone = line.find("zone");
        if (zone == std::string_view::npos) continue;
        line.remove_prefix(zone + 4);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        std::size_t name_end = line.find(' ');
        if (name_end == std::string_view::npos) continue;
        line.remove_prefix(name_end);
        for (int order = 0;; ++order) {
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            std::size_t count = 0;
            auto [next, ec] = std::from_chars(line.data(), line.data() + line.size(), count);
            // The first text that is no number, or the end of the line, ends the counts.
            if (ec != std::errc()) break;
            line.remove_prefix(static_cast<std::size_t>(next - line.data()));
            // Larger blocks count as several: with 4096-byte pages, 3 free blocks of order 10 add
            // 3 << 1 = 6.
            if (order >= huge_order && order - huge_order < 32) blocks += count << (order - huge_order);
        }
    }
    return blocks;
}

void advise_huge_pages(void* data, std::size_t bytes) {
    // The start rounds up and the end down, so neighbouring memory is left out. A buffer of 6 MB
    // at address 1 MB keeps 2 MB to 6 MB, two huge pages, and the test below then wants 4 free
    // blocks.
    std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end <= begin) return;
    const std::optional<std::string> buddyinfo = read_file("/proc/buddyinfo");
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (!buddyinfo || page_size <= 0) return;
    if (free_huge_blocks(*buddyinfo, static_cast<std::size_t>(page_size)) < 2 * ((end - begin) / huge)) return;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace dm
