// The owner of one open file descriptor. It closes the descriptor when it
// goes out of scope, is moved and never copied, so every path out of a
// function closes what it opened without a hand-written close on each.
//
// Failures: returned; the caller reports them. A close that fails at the
// end of a scope goes unseen: a descriptor whose writes matter is closed
// with close() and its answer checked.
#pragma once

#include <string_view>

namespace dm {

class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) noexcept : fd_(fd) {}
    ~unique_fd() { reset(); }
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;

    int get() const { return fd_; }
    [[nodiscard]] bool ok() const { return fd_ >= 0; }
    explicit operator bool() const { return ok(); }

    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() noexcept {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the held descriptor (errno is kept) and takes fd.
    void reset(int fd = -1) noexcept;
    // Closes now; answers whether close succeeded (true when nothing was
    // open).
    [[nodiscard]] bool close() noexcept;

private:
    int fd_ = -1;
};

// open(2) of path with O_CLOEXEC added; not ok() on failure, errno set.
[[nodiscard]] unique_fd open_fd(std::string_view path, int flags, unsigned mode = 0);

}  // namespace dm
