// Advice to the kernel that a large buffer about to be filled from start
// to end is backed by huge pages.
//
// Failures: none; advice the kernel does not take changes nothing.
#pragma once

#include <cstddef>

namespace dm {

// Asks for huge pages over the whole 2 MB pages inside [data, data +
// bytes). Fresh memory written once is then faulted in 2 MB at a time
// instead of 4 KB at a time: most of the page faults of a list of a
// million messages go away. Call it before the memory is first written.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace dm
