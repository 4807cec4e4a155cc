/*
 * Passes a request from a newly started process to a listener of the same user over a Unix stream
 * socket. Both sides derive the socket's path through instance_directory. The sender writes a
 * length line and the body and waits for "OK"; accept_request reads in that order and answers only
 * once the whole body is there. listen must succeed before accept_request is called, and from then
 * on the listener owns the socket file until its destructor removes it.
 */
#include "platform/instance_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fs.h"

namespace dm {
namespace {

constexpr int wait_ms = 1000;

std::optional<std::string> socket_path(std::string& error) {
    auto dir = instance_directory(error);
    if (!dir) return std::nullopt;
    std::string path = path_join(*dir, "instance");
    // The terminator must fit as well, because address_of copies size + 1 bytes without a check of
    // its own. With the 108 bytes Linux has, 107 characters are the most.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        error = "the runtime directory's path is too long for a socket";
        return std::nullopt;
    }
    return path;
}

sockaddr_un address_of(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

// Waits for fd to be readable (or writable) for at most ms.
bool wait_for(int fd, short what, int ms) {
    pollfd p{fd, what, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    // An error or hang-up without the wanted event counts as failure.
    return r == 1 && (p.revents & what);
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        if (!wait_for(fd, POLLOUT, wait_ms)) return false;
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
        // process. send may take only part, so the loop goes on with the rest.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads up to n bytes, or until the peer stops, waiting a second at most
// for each piece.
std::string receive(int fd, std::size_t n, bool stop_at_newline) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        if (!wait_for(fd, POLLIN, wait_ms)) break;
        // A line is read byte by byte so that no byte of the body behind it is swallowed.
        std::size_t want = stop_at_newline ? 1 : std::min(sizeof buf, n - out.size());
        ssize_t got = ::recv(fd, buf, want, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out.append(buf, static_cast<std::size_t>(got));
        if (stop_at_newline && out.back() == '\n') break;
    }
    // A timeout, an error and a closed peer all give a short text; callers tell by its length or
    // content.
    return out;
}

unique_fd connect_to(const std::string& path) {
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    sockaddr_un a = address_of(path);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return unique_fd();
    return fd;
}

}  // namespace

std::optional<std::string> instance_directory(std::string& error) {
    std::string base;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && r[0] == '/') base = path_join(r, "dovrel-mail");
    else base = "/tmp/dovrel-mail-" + std::to_string(::getuid());
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + base + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st{};
    // lstat judges the entry itself, so a symbolic link is refused. Group or other bits refuse it
    // too: 0750 & 077 leaves 050.
    if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        error = base + " is not a private directory of this user";
        return std::nullopt;
    }
    return base;
}

bool hand_to_running_instance(std::string_view request, std::string& error) {
    if (request.size() > instance_request_max) {
        error = "the request is too long";
        return false;
    }
    auto path = socket_path(error);
    if (!path) return false;
    unique_fd fd = connect_to(*path);
    if (!fd) {
        error = "no copy of the program is running";
        return false;
    }
    std::string head = "DMREQ " + std::to_string(request.size()) + "\n";
    if (!send_all(fd.get(), head) || !send_all(fd.get(), request) || receive(fd.get(), 3, true) != "OK\n") {
        error = "the running program did not take the request";
        return false;
    }
    return true;
}

instance_listener::~instance_listener() {
    // fd_ is set only by a successful listen, so a listener that found another copy running leaves
    // that copy's socket in place.
    if (fd_) ::unlink(path_.c_str());
}

bool instance_listener::listen(std::string& error) {
    auto path = socket_path(error);
    if (!path) return false;
    // The probe connection closes at once; the running copy reads an empty head from it and
    // ignores it.
    if (connect_to(*path)) {
        error = "another copy of the program is running";
        return false;
    }
    // Nobody answers: what is there was left by a program that ended.
    ::unlink(path->c_str());
    // Non-blocking, so accept_request returns nullopt when no caller waits.
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un a = address_of(*path);
    if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd.get(), 8) != 0) {
        error = "cannot listen on " + *path + ": " + std::strerror(errno);
        return false;
    }
    // Stored only after bind and listen have worked, since the destructor takes a set fd_ as
    // ownership of the path.
    fd_ = std::move(fd);
    path_ = *path;
    return true;
}

std::optional<std::string> instance_listener::accept_request() {
    unique_fd c(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!c) return std::nullopt;
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(c.get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid())
        return std::nullopt;
    // 32 bytes are ample: "DMREQ 2097152" and its newline take 14.
    std::string head = receive(c.get(), 32, true);
    // An empty head fails the prefix test first, so back() is not called on it.
    if (head.rfind("DMREQ ", 0) != 0 || head.back() != '\n') return std::nullopt;
    char* end = nullptr;
    unsigned long long n = std::strtoull(head.c_str() + 6, &end, 10);
    // An unmoved end means no digits, and the newline must follow them directly. The limit is
    // checked before any of the body is read.
    if (end == head.c_str() + 6 || *end != '\n' || n > instance_request_max) return std::nullopt;
    std::string request = receive(c.get(), n, false);
    if (request.size() != n) return std::nullopt;
    // If the answer cannot be sent, the request is dropped, because the sender will report it as
    // not taken.
    if (!send_all(c.get(), "OK\n")) return std::nullopt;
    return request;
}

}  // namespace dm
