// Small descriptor helpers of the store. Every write goes through
// platform write_all, so that tests can make it fail like a full disk.
//
// Failures: returned; the caller reports them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace dm {

// Reads exactly n bytes at `at`; false on a short read or an error.
[[nodiscard]] bool pread_exact(int fd, void* buf, std::size_t n, std::uint64_t at);
// Reads up to n bytes at `at`; answers the count (0 at the end, -1 on error).
long pread_some(int fd, void* buf, std::size_t n, std::uint64_t at);
// Writes all bytes at `at`.
[[nodiscard]] bool write_at(int fd, std::string_view bytes, std::uint64_t at);
// The file's size, or -1.
std::int64_t fd_size(int fd);
// Same file (device and inode).
[[nodiscard]] bool same_path(std::string_view a, std::string_view b);
// The permission bits of a file, or fallback.
unsigned file_mode(std::string_view path, unsigned fallback);

}  // namespace dm
