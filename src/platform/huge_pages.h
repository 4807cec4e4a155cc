// Advice to the kernel that a large buffer about to be filled from start
// to end is backed by huge pages.
//
// Failures: none; advice the kernel does not take changes nothing.
#pragma once

#include <cstddef>
#include <string_view>

namespace dm {

// Asks for huge pages over the whole 2 MB pages inside [data, data +
// bytes). Fresh memory written once is then faulted in 2 MB at a time
// instead of 4 KB at a time: most of the page faults of a list of a
// million messages go away. Asked only while the kernel has free 2 MB
// blocks for twice as many: short of them it would compact memory at the
// first writes, which costs far more than the small pages. Call it before
// the memory is first written.
void advise_huge_pages(void* data, std::size_t bytes);

// The free blocks of 2 MB or more, counted in 2 MB, in the text of
// /proc/buddyinfo for pages of page_size bytes; 0 for text it cannot read.
std::size_t free_huge_blocks(std::string_view buddyinfo, std::size_t page_size);

}  // namespace dm
