#include "display/attachment_extract.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "display/safe_file_name.h"
#include "mime/binhex.h"
#include "mime/stream.h"
#include "mime/uuencode.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "store/message_stream.h"

namespace dm {
namespace {

// Message lines are handed to the decoders up to this many bytes at a
// time; longer lines arrive in pieces, which both decoders take.
constexpr std::size_t piece_size = 8192;
constexpr std::size_t flush_size = 64 * 1024;

std::function<bool(std::string_view)>& delivered_hook() {
    static std::function<bool(std::string_view)> h;
    return h;
}

bool delivered_vetoed(std::string_view path) {
    auto& h = delivered_hook();
    return h && h(path);
}

bool is_delivered_file(const attachment_record& a) {
    return (a.marks & attach_delivered_file) &&
           !(a.marks & (attach_in_body | attach_uuencoded | attach_binhex));
}

// An open message positioned at the attachment's data; closed with it.
class open_data {
public:
    open_data(const message_summary& s, int folder, std::uint64_t pos) {
        stream_ = open_message(s, folder);
        if (stream_ && !seek(stream_, pos)) close();
    }
    ~open_data() { close(); }
    open_data(const open_data&) = delete;
    open_data& operator=(const open_data&) = delete;

    bool ok() const { return stream_ != 0; }
    text_source& in() { return *stream_source(stream_); }

private:
    void close() {
        if (stream_) close_message(stream_);
        stream_ = 0;
    }
    int stream_ = 0;
};

// Feeds the message from its position to a decoder, piece by piece, and
// writes the decoded bytes to out. Stops once done() says so.
template <class Decoder, class Done>
void run_decoder(text_source& in, Decoder& d, Done done, byte_sink& out) {
    std::string piece, buf;
    while (!done() && in.read_line(piece, piece_size + 1)) {
        d.feed(piece, buf);
        if (buf.size() >= flush_size) {
            out.write(buf);
            buf.clear();
        }
    }
    out.write(buf);
}

const char* binhex_error_text(binhex_result r) {
    switch (r) {
        case binhex_result::not_found: return "id";
        case binhex_result::bad_header: return "header";
        case binhex_result::bad_data_fork: return "data fork";
        case binhex_result::bad_resource_fork: return "resource fork";
        default: return "";
    }
}

bool binhex_stored_name(const attachment_record& a, const message_summary& s, int folder,
                        std::string& name) {
    open_data msg(s, folder, a.data_position);
    if (!msg.ok()) return false;
    binhex_decoder d(true);
    std::string ignored;
    string_sink none(ignored);
    run_decoder(msg.in(), d, [&] { return d.ended(); }, none);
    if (d.finish() != binhex_result::done || !d.have_header()) return false;
    name = d.header().name;
    return true;
}

// What a decode into the target came to.
enum class outcome { written, kept_damaged, failed };

outcome copy_delivered(const attachment_record& a, byte_sink& out) {
    // The file named by the message: a regular file, not a link someone
    // left in its place.
    int fd = ::open(to_slashes(a.path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        current_host().error(msg_cannot_extract, a.name);
        return outcome::failed;
    }
    std::string buf(flush_size, '\0');
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (!out.write(std::string_view(buf.data(), static_cast<std::size_t>(n)))) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok) current_host().error(msg_cannot_extract, a.name);
    return ok ? outcome::written : outcome::failed;
}

outcome decode_body(const attachment_record& a, const message_summary& s, int folder,
                    byte_sink& out) {
    open_data msg(s, folder, a.data_position);
    if (!msg.ok()) {
        current_host().error(msg_cannot_extract, a.name);
        return outcome::failed;
    }
    if (a.marks & attach_binhex && !(a.marks & attach_uuencoded)) {
        binhex_decoder d;
        run_decoder(msg.in(), d, [&] { return d.ended(); }, out);
        binhex_result r = d.finish();
        if (r == binhex_result::done) return outcome::written;
        current_host().error(error_binhex, binhex_error_text(r));
        // A damaged fork after a good header leaves what was decoded.
        return r == binhex_result::bad_header || r == binhex_result::not_found ? outcome::failed
                                                                             : outcome::kept_damaged;
    }
    uudecoder d;
    std::string tail;
    run_decoder(msg.in(), d, [&] { return d.done(); }, out);
    auto r = d.finish(tail);
    out.write(tail);
    if (r == uudecoder::result::done) return outcome::written;
    current_host().error(error_uudecode, r == uudecoder::result::no_begin ? "1" : "2");
    return outcome::failed;
}

}  // namespace

void set_file_delivered_hook(std::function<bool(std::string_view path)> hook) {
    delivered_hook() = std::move(hook);
}

std::string proposed_file_name(const attachment_record& a, const message_summary& s, int folder) {
    std::string name;
    if ((a.marks & attach_binhex) && !(a.marks & attach_uuencoded) &&
        binhex_stored_name(a, s, folder, name) && !name.empty())
        return safe_file_name(name);
    return safe_file_name(a.name);
}

bool attachment_extract(const attachment_record& a, const message_summary& s, int folder,
                        std::string_view target, const target_chooser& choose) {
    std::string path(target);
    if (path.empty()) {
        if (!choose) return false;
        auto chosen = choose(proposed_file_name(a, s, folder));
        if (!chosen || chosen->empty()) return false;
        path = *chosen;
    }
    const bool delivered = is_delivered_file(a);
    if (!delivered && !(a.marks & (attach_uuencoded | attach_binhex | attach_in_body))) {
        // Nothing says where the data is.
        current_host().error(msg_cannot_extract, a.name);
        return false;
    }

    atomic_file file;
    if (!file.open(path, 0600)) {
        current_host().error(msg_cannot_extract, path);
        return false;
    }
    file_sink sink(file.fd());
    outcome o = delivered ? copy_delivered(a, sink) : decode_body(a, s, folder, sink);
    if (o != outcome::failed && (!sink.flush() || sink.failed())) {
        current_host().error(msg_cannot_extract, path);
        o = outcome::failed;
    }
    if (o == outcome::failed) {
        file.abort();
        return false;
    }
    if (!file.commit()) {
        current_host().error(msg_cannot_extract, path);
        return false;
    }
    if (o == outcome::kept_damaged) return false;
    bool vetoed = delivered_vetoed(path);
    return delivered ? !vetoed : true;
}

}  // namespace dm
