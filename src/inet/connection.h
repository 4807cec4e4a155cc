// The connection layer of the Internet mailer: one TCP connection to a
// POP3 or SMTP server, with TLS when asked, read by whole lines and written
// whole. Every wait polls the socket in short slices and lets the windows
// run between them (the host's yield), so the program stays alive and an
// abort request ends the wait at once.
//
// Results: functions answer false on failure and leave the reason in
// last_error() (the numbers the error messages are chosen by) and a text
// for the trace and for dmtool in error_text().
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "inet/tcp_trace.h"
#include "platform/unique_fd.h"

namespace dm {

// Why the last operation failed. Never renumber: the error messages are
// chosen by these values.
enum class tcp_error : int {
    none = 0,
    bad_address = 1,   // the host name cannot be resolved, or the address is malformed
    timeout = 2,       // a time-out, a read or write failure, or the peer closed
    socket_failed = 4,
    refused = 5,       // the connection was refused or failed
    tls = 6,           // the TLS handshake or the certificate check failed
    aborted = 7,       // the user or the program asked to abort
    protocol = 8,      // the peer broke the protocol (a line beyond the limits, injected bytes)
};

// How a server's connection is protected.
enum class tls_mode {
    none,      // plain text throughout
    offered,   // STLS/STARTTLS when the server offers it, else plain text
    required,  // STLS/STARTTLS, never plain text
    implicit,  // TLS from the first byte (ports 995 and 465)
};

// The longest line read from a server: a message line may be long, but a
// server sending without end is stopped.
constexpr std::size_t max_line_bytes = 64u << 20;

class tcp_connection {
public:
    tcp_connection();
    ~tcp_connection();
    tcp_connection(const tcp_connection&) = delete;
    tcp_connection& operator=(const tcp_connection&) = delete;

    // Resolves host (a dotted or bracketed address is taken as it stands)
    // and tries each of its addresses in turn, IPv6 and IPv4, each with
    // the time-out in seconds. trace may be null.
    bool connect(std::string_view host, std::uint16_t port, unsigned timeout_seconds, tcp_trace* trace = nullptr);
    // Starts TLS on the open connection and checks the server's
    // certificate against the system's authorities (or ca_file when not
    // empty) and against host. Bytes received before the handshake that
    // the caller has not read are a protocol error: nothing the server
    // sent in plain text may pass for protected data.
    bool start_tls(std::string_view host, const std::string& ca_file);
    bool secure() const;

    // One line, its CR LF or LF removed. False on time-out, failure, abort
    // or a closed connection (a last line without its LF counts as lost).
    bool read_line(std::string& line);
    // True when bytes already received wait to be read.
    bool buffered() const { return pos_ < buf_.size(); }
    // Writes all of text. secret: the trace shows mask (what the caller
    // wants seen instead of it) in its place.
    bool write(std::string_view text);
    bool write_secret(std::string_view text, std::string_view shown);

    void close();
    bool is_open() const { return fd_.ok(); }
    tcp_error last_error() const { return error_; }
    const std::string& error_text() const { return error_text_; }
    // Bytes and round trips (a wait for the peer after writing) so far.
    std::uint64_t bytes_received() const { return received_; }
    std::uint64_t round_trips() const { return round_trips_; }

private:
    struct tls_state;
    bool fail(tcp_error e, std::string text);
    // Waits until the socket is ready for reading (or writing); false on
    // time-out or abort.
    bool wait_ready(bool for_write, std::uint64_t deadline);
    bool fill();
    long raw_read(char* p, std::size_t n, bool& again_read, bool& again_write);
    bool send_all(std::string_view text);

    unique_fd fd_;
    unsigned timeout_ms_ = 15000;
    std::string buf_;
    std::size_t pos_ = 0;
    tcp_error error_ = tcp_error::none;
    std::string error_text_;
    tcp_trace* trace_ = nullptr;
    std::unique_ptr<tls_state> tls_;
    std::uint64_t received_ = 0;
    std::uint64_t round_trips_ = 0;
    bool wrote_since_read_ = false;
};

// What carries the connections, for the advanced configuration dialog
// and the program information.
std::string tcp_library_description();

// The name this machine announces in the SMTP greeting: the -Q switch's
// text, else the host name, as a bracketed literal when it is an address.
std::string tcp_own_address();

}  // namespace dm
