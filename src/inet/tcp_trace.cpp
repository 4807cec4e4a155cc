#include "inet/tcp_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compose/message_writer.h"
#include "platform/clock.h"
#include "platform/safe_file.h"
#include "startup/identity.h"

namespace dm {

tcp_trace::~tcp_trace() {
    if (fd_ >= 0) ::close(fd_);
}

bool tcp_trace::open(const std::string& path, std::string_view host, unsigned timeout_seconds) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    if ((st.st_mode & 077) != 0) (void)::fchmod(fd_, 0600);
    put("", "");
    put("", "--- " + date_text(now_date()) + " ---");
    put("", "Connect to '" + std::string(host) + "', timeout " + std::to_string(timeout_seconds) + ".");
    return true;
}

void tcp_trace::close(bool normally) {
    if (fd_ < 0) return;
    if (normally) put("", "--- Connection closed normally at " + date_text(now_date()) + ". ---");
    put("", "");
    ::close(fd_);
    fd_ = -1;
}

void tcp_trace::put(std::string_view prefix, std::string_view text) {
    if (fd_ < 0) return;
    std::string line(prefix);
    line += text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line += "\r\n";
    (void)write_all(fd_, line.data(), line.size());
}

bool open_user_trace(tcp_trace& t, std::string_view host, unsigned timeout_seconds) {
    if ((program().debug_flags & debug_socket_trace) == 0) return false;
    return t.open(home_path(tcp_trace_file), host, timeout_seconds);
}

}  // namespace dm
