/*
 * Carries a line-based text conversation with a server over one TCP socket, which can be switched
 * to TLS partway through. The socket is non-blocking: connecting, the handshake, reading and
 * sending each try the operation first and, when it cannot go on, sleep in wait_ready(), which
 * lets the windows run and notices an abort. Incoming bytes go through raw_read() into a buffer
 * that fill() extends and read_line() consumes; outgoing text goes through send_all(). Both
 * directions take the TLS path once start_tls() has stored its state, so that call belongs after
 * connect() and before anything that must be encrypted. Failures pass through fail(), which keeps
 * a code and a text for the caller.
 */
#include "inet/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/queue_file.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/operations.h"
#include "startup/identity.h"

namespace dm {

// Owns the OpenSSL handles of one connection. Either may still be null, so start_tls() can return
// at any step and have whatever it had made so far released.
struct tcp_connection::tls_state {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    ~tls_state() {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
    }
};

namespace {

// The longest a wait sleeps before it lets the windows run again.
constexpr int wait_slice_ms = 50;
// What one read asks the socket for.
constexpr std::size_t read_chunk = 64 * 1024;

// A peer that closes its end makes writes fail with EPIPE; the signal that
// would end the program instead is turned off once, the first time a
// connection is made (OpenSSL writes to the socket without MSG_NOSIGNAL).
void ignore_broken_pipes() {
    static bool done = [] {
        struct sigaction sa{};
        sa.sa_handler = SIG_IGN;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGPIPE, &sa, nullptr);
        return true;
    }();
    (void)done;
}

// True when the user or the program asked to abort: the windows run here.
bool abort_asked() { return !current_host().yield_messages() || operations().abort_requested(); }

// Empties OpenSSL's error queue into one text, the entries joined by "; ". A second call straight
// after gives an empty text, so the result has to be kept if it is needed twice.
std::string openssl_errors() {
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char b[256];
        ERR_error_string_n(e, b, sizeof b);
        if (!text.empty()) text += "; ";
        text += b;
    }
    return text;
}

// Takes IPv6 addresses without brackets ("::1", not "[::1]"), so callers strip the brackets first.
// The 16 bytes hold the larger of the two address forms.
bool is_ip_literal(const std::string& host) {
    unsigned char b[16];
    return inet_pton(AF_INET, host.c_str(), b) == 1 || inet_pton(AF_INET6, host.c_str(), b) == 1;
}

}  // namespace

tcp_connection::tcp_connection() = default;

tcp_connection::~tcp_connection() { close(); }

// Returns false so that a caller can record the failure and leave in one statement.
bool tcp_connection::fail(tcp_error e, std::string text) {
    error_ = e;
    error_text_ = std::move(text);
    if (trace_) trace_->note(error_text_);
    return false;
}

// Sleeps in slices so that the windows get their turn: with 120 ms left the polls last at most 50,
// 50 and 20 ms. Window code can therefore run in the middle of a call on this connection. A true
// answer only means the operation is worth trying again, since poll also returns for a hang-up or
// a socket error, which the next call then reports.
bool tcp_connection::wait_ready(bool for_write, std::uint64_t deadline) {
    for (;;) {
        std::uint64_t now = tick_ms();
        if (now >= deadline) return fail(tcp_error::timeout, for_write ? "Socket write timeout" : "Socket read timeout");
        pollfd p{fd_.get(), static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
        int slice = static_cast<int>(std::min<std::uint64_t>(deadline - now, wait_slice_ms));
        int r = ::poll(&p, 1, slice);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return fail(tcp_error::timeout, std::string("Select error: ") + std::strerror(errno));
        if (abort_asked()) return fail(tcp_error::aborted, "Aborted");
    }
}

// Tries the resolved addresses in turn until one accepts. The timeout starts afresh for each
// address, so two silent ones at 15 seconds can take 30. The trace is not owned here and is used
// until close(), so it must live that long.
bool tcp_connection::connect(std::string_view host_in, std::uint16_t port, unsigned timeout_seconds, tcp_trace* trace) {
    close();
    ignore_broken_pipes();
    error_ = tcp_error::none;
    error_text_.clear();
    trace_ = trace;
    // Zero means the default of 15 seconds, kept as 15000 ms. The handshake, the reads and the
    // writes use the same limit later.
    timeout_ms_ = (timeout_seconds ? timeout_seconds : 15) * 1000u;
    std::string host(host_in);
    // "[::1]" becomes "::1", the form the resolver and is_ip_literal() understand.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return fail(tcp_error::bad_address, "Bad address \"\"");

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A dotted host is an address, never a name to look up.
    if (is_dotted_address(host) || is_ip_literal(host)) hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); r != 0)
        return fail(tcp_error::bad_address, "Bad address \"" + host + "\": " + gai_strerror(r));

    // Only the failure of the last address tried is reported when none of them works.
    std::string last = "no address";
    tcp_error last_error = tcp_error::refused;
    for (addrinfo* a = list; a; a = a->ai_next) {
        unique_fd sock(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!sock) {
            last = std::string("Socket failed: ") + std::strerror(errno);
            last_error = tcp_error::socket_failed;
            continue;
        }
        const int fd = sock.get();
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The waits below watch fd_; a connection that does not come up
        // closes with it.
        fd_ = std::move(sock);
        // A non-blocking connect normally answers EINPROGRESS and goes on in the background; any
        // other error has already decided against this address.
        bool ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        if (!ok && errno == EINPROGRESS) {
            if (wait_ready(true, tick_ms() + timeout_ms_)) {
                // Writable only means that the attempt has ended. SO_ERROR tells how, and its
                // value is put into errno so that the report below works the same for immediate
                // and delayed failures.
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                ok = err == 0;
                if (!ok) errno = err;
            } else if (error_ == tcp_error::aborted) {
                // An abort ends the whole call: the remaining addresses are not tried, and the
                // error wait_ready() recorded stands.
                fd_.reset();
                ::freeaddrinfo(list);
                return false;
            } else {
                // The failed wait may have left any value in errno; this one makes the report
                // below a timeout and moves on to the next address.
                errno = ETIMEDOUT;
            }
        }
        if (ok) {
            ::freeaddrinfo(list);
            // An earlier address that timed out has left its error here through wait_ready(); a
            // later success must not show it.
            error_ = tcp_error::none;
            error_text_.clear();
            return true;
        }
        last = std::string("Connect failed: ") + std::strerror(errno);
        last_error = errno == ETIMEDOUT ? tcp_error::timeout : tcp_error::refused;
        fd_.reset();
    }
    ::freeaddrinfo(list);
    return fail(last_error, last);
}

bool tcp_connection::secure() const { return tls_ && tls_->ssl; }

// Runs the handshake on the connected socket and checks the server's certificate against the host
// name or address. An empty ca_file means the system's default certificates. The new state stays
// local until the handshake is complete, so after a failure secure() is still false and the
// connection must not be used as a protected one.
bool tcp_connection::start_tls(std::string_view host_in, const std::string& ca_file) {
    if (!fd_) return fail(tcp_error::timeout, "Not connected");
    // Whatever the server sent beyond its answer to STARTTLS arrived in
    // plain text: taking it as part of the protected conversation would let
    // anyone on the path inject replies.
    if (buffered()) return fail(tcp_error::protocol, "The server sent data before the TLS handshake");
    // Nothing is unread at this point; this drops bytes already consumed, so the decrypted data
    // starts in an empty buffer.
    buf_.clear();
    pos_ = 0;
    std::string host(host_in);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto t = std::make_unique<tls_state>();
    t->ctx = SSL_CTX_new(TLS_client_method());
    if (!t->ctx) return fail(tcp_error::tls, "TLS: " + openssl_errors());
    SSL_CTX_set_min_proto_version(t->ctx, TLS1_2_VERSION);
    // With this mode a certificate that does not verify ends the handshake, and the host or
    // address set below is part of that verification.
    SSL_CTX_set_verify(t->ctx, SSL_VERIFY_PEER, nullptr);
    bool paths = ca_file.empty() ? SSL_CTX_set_default_verify_paths(t->ctx) == 1
                                 : SSL_CTX_load_verify_locations(t->ctx, ca_file.c_str(), nullptr) == 1;
    if (!paths) return fail(tcp_error::tls, "TLS: the trusted certificates cannot be read (" + ca_file + ")");
    t->ssl = SSL_new(t->ctx);
    if (!t->ssl) return fail(tcp_error::tls, "TLS: " + openssl_errors());
    // An address is compared with the certificate's IP entries. It is not sent as the server name,
    // because that TLS extension carries host names only.
    if (is_ip_literal(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(t->ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(t->ssl, host.c_str());
        SSL_set1_host(t->ssl, host.c_str());
    }
    // The socket still belongs to fd_; freeing the SSL object does not close it.
    SSL_set_fd(t->ssl, fd_.get());
    // One deadline covers the whole handshake, however many waits it takes.
    std::uint64_t deadline = tick_ms() + timeout_ms_;
    for (;;) {
        // SSL_get_error() also looks at the thread's error queue, so an entry left by an earlier
        // call could make it misjudge this result. The reads and writes clear the queue for the
        // same reason.
        ERR_clear_error();
        int r = SSL_connect(t->ssl);
        if (r == 1) break;
        int e = SSL_get_error(t->ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!wait_ready(e == SSL_ERROR_WANT_WRITE, deadline)) return false;
            continue;
        }
        // A refused certificate also shows up as a plain handshake failure; the verify result is
        // asked first so that the user learns the actual reason.
        long v = SSL_get_verify_result(t->ssl);
        if (v != X509_V_OK)
            return fail(tcp_error::tls, std::string("The server's certificate was refused: ") +
                                            X509_verify_cert_error_string(v));
        std::string why = openssl_errors();
        return fail(tcp_error::tls, "The TLS handshake failed" + (why.empty() ? std::string() : ": " + why));
    }
    // From here on raw_read() and send_all() go through TLS.
    tls_ = std::move(t);
    if (trace_) trace_->note(std::string("TLS started: ") + SSL_get_version(tls_->ssl) + ", " +
                             SSL_get_cipher_name(tls_->ssl));
    return true;
}

// One read attempt without waiting. Answers the number of bytes, 0 when the peer has closed, -1 on
// an error, or -2 when it should be tried again, with one of the two flags telling what to wait
// for. Under TLS a read may have to wait until the socket can be written.
long tcp_connection::raw_read(char* p, std::size_t n, bool& again_read, bool& again_write) {
    again_read = again_write = false;
    if (tls_) {
        ERR_clear_error();
        int r = SSL_read(tls_->ssl, p, static_cast<int>(n));
        if (r > 0) return r;
        int e = SSL_get_error(tls_->ssl, r);
        if (e == SSL_ERROR_WANT_READ) again_read = true;
        else if (e == SSL_ERROR_WANT_WRITE) again_write = true;
        else if (e == SSL_ERROR_ZERO_RETURN) return 0;
        else return -1;
        return -2;
    }
    ssize_t r = ::recv(fd_.get(), p, n, 0);
    if (r >= 0) return r;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        again_read = true;
        return -2;
    }
    return -1;
}

// Adds at least one byte to the buffer or fails. It may move the unread bytes to the front, so
// positions held by a caller have to be corrected afterwards, as read_line() does.
bool tcp_connection::fill() {
    if (!fd_) return fail(tcp_error::timeout, "Not connected");
    // Consumed bytes are removed only once they make up at least half of the buffer, so that short
    // lines do not each cost a move: with 100 bytes held, 60 consumed are dropped but 40 are kept.
    if (pos_ > 0 && pos_ >= buf_.size() / 2) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    std::uint64_t deadline = tick_ms() + timeout_ms_;
    bool waited = false;
    for (;;) {
        std::size_t old = buf_.size();
        // Room for a full chunk is added and then cut back to what arrived: 10 bytes held grow to
        // 65546, and after a read of 300 shrink to 310. A read that brings nothing leaves the
        // buffer as it was.
        buf_.resize(old + read_chunk);
        bool again_read = false, again_write = false;
        long r = raw_read(buf_.data() + old, read_chunk, again_read, again_write);
        buf_.resize(old + (r > 0 ? static_cast<std::size_t>(r) : 0));
        if (r > 0) {
            received_ += static_cast<std::uint64_t>(r);
            // Counts a round trip when data comes after something was sent or had to be waited
            // for; further data that was already there belongs to the same answer.
            if (wrote_since_read_ || waited) ++round_trips_;
            wrote_since_read_ = false;
            return true;
        }
        // A closed connection has the same code as a timeout; only the text tells them apart.
        if (r == 0) return fail(tcp_error::timeout, "The server closed the connection");
        if (r == -1) return fail(tcp_error::timeout, std::string("Socket read error: ") + std::strerror(errno) +
                                                         (tls_ ? " " + openssl_errors() : std::string()));
        waited = true;
        if (!wait_ready(again_write, deadline)) return false;
    }
}

// Hands out the next line without its LF or CR LF; a CR elsewhere stays in the text. Bytes after
// the line remain buffered for the next call.
bool tcp_connection::read_line(std::string& line) {
    std::size_t scanned = pos_;
    for (;;) {
        std::size_t nl = buf_.find('\n', scanned);
        if (nl != std::string::npos) {
            std::size_t end = nl;
            // The comparison with pos_ keeps an empty line from looking at a byte of the line
            // before it.
            if (end > pos_ && buf_[end - 1] == '\r') --end;
            line.assign(buf_, pos_, end - pos_);
            pos_ = nl + 1;
            if (trace_) trace_->received(line);
            return true;
        }
        // Bounds how much text without a line end is collected from the server.
        if (buf_.size() - pos_ > max_line_bytes)
            return fail(tcp_error::protocol, "The server sent a line longer than " + std::to_string(max_line_bytes) + " bytes");
        std::size_t before = pos_;
        // What has been searched holds no line end, so the next search starts at the new bytes.
        scanned = buf_.size();
        if (!fill()) return false;
        // With pos_ 60 and 100 bytes held, the move leaves pos_ 0 and scanned goes from 100 to 40,
        // the first new byte. Without a move the difference is zero.
        scanned -= before - pos_;  // fill() may move the unread bytes to the front
    }
}

// Sends the whole text or fails, under one deadline for all of it. After a failure part of the
// text may already have gone out, and the caller is not told how much.
bool tcp_connection::send_all(std::string_view text) {
    if (!fd_) return fail(tcp_error::timeout, "Not connected");
    std::uint64_t deadline = tick_ms() + timeout_ms_;
    std::size_t done = 0;
    while (done < text.size()) {
        bool want_write = true;
        if (tls_) {
            ERR_clear_error();
            // SSL_write takes its length as an int, hence pieces of at most 1 MiB. A repeated
            // attempt must offer the same data again, which holds because done moves only after a
            // success.
            int r = SSL_write(tls_->ssl, text.data() + done, static_cast<int>(std::min<std::size_t>(text.size() - done, 1 << 20)));
            if (r > 0) {
                done += static_cast<std::size_t>(r);
                continue;
            }
            int e = SSL_get_error(tls_->ssl, r);
            // TLS may need to receive something before it can send, so the wait below then watches
            // for input.
            if (e == SSL_ERROR_WANT_READ) want_write = false;
            else if (e != SSL_ERROR_WANT_WRITE)
                return fail(tcp_error::timeout, "Socket write error: " + openssl_errors());
        } else {
            ssize_t r = ::send(fd_.get(), text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (r > 0) {
                done += static_cast<std::size_t>(r);
                continue;
            }
            if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return fail(tcp_error::timeout, std::string("Socket write error: ") + std::strerror(errno));
        }
        if (!wait_ready(want_write, deadline)) return false;
    }
    // Lets fill() count the next data as the answer to this.
    wrote_since_read_ = true;
    return true;
}

// Traces the text before sending it, so the trace also shows lines whose sending then fails.
bool tcp_connection::write(std::string_view text) {
    if (trace_) {
        // Each line of what is sent, as it stands.
        std::size_t p = 0;
        while (p < text.size()) {
            std::size_t nl = text.find('\n', p);
            if (nl == std::string_view::npos) nl = text.size();
            trace_->sent(text.substr(p, nl - p));
            // Steps over the LF; a CR before it stays in the traced line, and a text ending in LF
            // gives no empty last line.
            p = nl + 1;
        }
    }
    return send_all(text);
}

// Sends text but puts only shown in the trace, which keeps passwords and the like out of it.
bool tcp_connection::write_secret(std::string_view text, std::string_view shown) {
    if (trace_) trace_->sent(shown);
    return send_all(text);
}

// Does nothing without an open socket, so connect() and the destructor can call it at any time.
// The TLS goodbye has to come first, while the socket can still carry it.
void tcp_connection::close() {
    if (!fd_) return;
    if (tls_ && tls_->ssl) SSL_shutdown(tls_->ssl);  // one non-blocking attempt; the socket goes anyway
    tls_.reset();
    const bool ok = fd_.close();
    buf_.clear();
    pos_ = 0;
    if (trace_) {
        trace_->close(ok);
        trace_ = nullptr;
    }
}

std::string tcp_library_description() {
    return std::string("POSIX sockets with ") + OpenSSL_version(OPENSSL_VERSION);
}

std::string tcp_own_address() {
    std::string name = program().own_host_name;
    if (name.empty()) {
        // The zeroed buffer and the length one short of it keep the name terminated even when the
        // system cuts it off.
        char b[256] = {};
        if (::gethostname(b, sizeof b - 1) == 0) name = b;
    }
    if (name.empty()) name = "Unknown";
    if (std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        name = "[" + name + "]";
    return name;
}

}  // namespace dm
