#include "platform/huge_pages.h"

#include <gtest/gtest.h>

namespace dm {
namespace {

// The free 2 MB blocks are counted from the kernel's free lists: blocks of
// 2 MB and more, each larger one as the 2 MB blocks it holds, over every
// zone; text that does not read as the free lists counts none.
TEST(HugePages, FreeBlocksAreCountedFromTheFreeLists) {
    const char* two_zones =
        "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
        "Node 0, zone    DMA32   4892   2907   2540   1883   1190    781    420    235    138    178    470 \n"
        "Node 0, zone   Normal 229153 217971 114310  40542  11862   4673   2759   1832   1210    735   1169 \n";
    struct {
        const char* text;
        std::size_t page_size;
        std::size_t blocks;
    } cases[] = {
        {two_zones, 4096, (1 + 2 * 3) + (178 + 2 * 470) + (735 + 2 * 1169)},
        // With 16 KB pages a 2 MB block is of order 7.
        {"Node 0, zone   Normal 9 9 9 9 9 9 9 5 1 2\n", 16384, 5 + 2 * 1 + 4 * 2},
        {"Node 0, zone   Normal 100 100 100\n", 4096, 0},
        {"", 4096, 0},
        {"no free lists here\n", 4096, 0},
        {two_zones, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(free_huge_blocks(c.text, c.page_size), c.blocks) << c.text;
}

}  // namespace
}  // namespace dm
