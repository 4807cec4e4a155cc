/*
 * Keeps a text log that grows by one block per connection: open() checks the file and writes the
 * heading, put() appends each further line, close() ends the block. Without an open descriptor
 * put() and close() do nothing, so callers need not test first.
 */
#include "inet/tcp_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compose/message_writer.h"
#include "platform/clock.h"
#include "platform/safe_file.h"
#include "startup/identity.h"

namespace dm {

tcp_trace::~tcp_trace() = default;

bool tcp_trace::open(const std::string& path, std::string_view host, unsigned timeout_seconds) {
    fd_ = open_fd(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
    if (!fd_) return false;
    struct stat st;
    // Asked of the open descriptor, so the answer concerns the very file that will be written: a
    // regular one owned by the effective user.
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        fd_.reset();
        return false;
    }
    if ((st.st_mode & 077) != 0) (void)::fchmod(fd_.get(), 0600);
    put("", "");
    put("", "--- " + date_text(now_date()) + " ---");
    put("", "Connect to '" + std::string(host) + "', timeout " + std::to_string(timeout_seconds) + ".");
    return true;
}

void tcp_trace::close(bool normally) {
    if (!fd_) return;
    if (normally) put("", "--- Connection closed normally at " + date_text(now_date()) + ". ---");
    put("", "");
    fd_.reset();
}

void tcp_trace::put(std::string_view prefix, std::string_view text) {
    if (!fd_) return;
    // Line ends that came with the text are cut, so "250 OK\r\n" and "250 OK" both end in a single
    // CR LF.
    std::string line(prefix);
    line += text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line += "\r\n";
    (void)write_all(fd_.get(), line.data(), line.size());
}

bool open_user_trace(tcp_trace& t, std::string_view host, unsigned timeout_seconds) {
    if ((program().debug_flags & debug_socket_trace) == 0) return false;
    return t.open(home_path(tcp_trace_file), host, timeout_seconds);
}

}  // namespace dm
