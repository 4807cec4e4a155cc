// The trace of the Internet mailer's conversations: TCPDEBUG.WDM in the
// home mailbox directory, written while the -Z switch's trace bit is set.
// Each connection appends one block: a heading with the date, host and
// time-out, every line received (">> ") and sent ("<< "), the failures and
// the closing. The file is the user's alone (0600) and never holds a
// secret: passwords, APOP digests and AUTH responses are written masked.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace dm {

constexpr const char* tcp_trace_file = "TCPDEBUG.WDM";

class tcp_trace {
public:
    tcp_trace() = default;
    ~tcp_trace();
    tcp_trace(const tcp_trace&) = delete;
    tcp_trace& operator=(const tcp_trace&) = delete;

    // Opens path for appending (created 0600, narrowed to 0600 when it
    // was wider) and writes the heading for a connection to host.
    bool open(const std::string& path, std::string_view host, unsigned timeout_seconds);
    bool is_open() const { return fd_.ok(); }
    void received(std::string_view line) { put(">> ", line); }
    void sent(std::string_view line) { put("<< ", line); }
    void note(std::string_view text) { put("", text); }
    // Writes the closing line and closes the file.
    void close(bool normally);

private:
    void put(std::string_view prefix, std::string_view text);
    unique_fd fd_;
};

// The trace of the user's connections when the trace bit is set, else a
// closed trace (home mailbox directory's TCPDEBUG.WDM).
bool open_user_trace(tcp_trace& t, std::string_view host, unsigned timeout_seconds);

}  // namespace dm
