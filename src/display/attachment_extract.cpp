#include "display/attachment_extract.h"

#include <fcntl.h>
#include <cerrno>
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

// How much of a message is looked through for a "begin" line's name at a
// time (the uudecoder takes its input in pieces of any size).
constexpr std::size_t name_piece = 8192;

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

encoded_block block_of(const attachment_record& a) {
    return (a.marks & attach_binhex) && !(a.marks & attach_uuencoded) ? encoded_block::binhex
                                                                      : encoded_block::uuencoded;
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

const char* binhex_error_text(binhex_result r) {
    switch (r) {
        case binhex_result::not_found: return "id";
        case binhex_result::bad_header: return "header";
        case binhex_result::bad_data_fork: return "data fork";
        case binhex_result::bad_resource_fork: return "resource fork";
        default: return "";
    }
}

// The name stored with the first block of the kind from the source's
// position: the BinHex header's, or the "begin" line's after its mode.
std::string stored_block_name(text_source& in, encoded_block kind) {
    if (kind == encoded_block::binhex) {
        binhex_header h;
        return binhex_info(in, h) ? h.name : std::string();
    }
    uudecoder d;
    std::string scratch, ignored;
    while (!d.started()) {
        std::string_view piece = read_some(in, scratch, name_piece);
        if (piece.empty()) break;
        d.feed(piece, ignored);
        ignored.clear();
    }
    return d.stored_name();
}

// What a decode into the target came to.
enum class outcome { written, kept_damaged, failed };

// Decodes the first block of the kind from the source's position into out;
// failures show the decoder's own message: error 25 for uuencoded data,
// error 24 for BinHex.
outcome decode_block(text_source& in, encoded_block kind, byte_sink& out) {
    if (kind == encoded_block::binhex) {
        binhex_result r = binhex_decode_quiet(in, out);
        if (r == binhex_result::done) return outcome::written;
        current_host().error(error_binhex, binhex_error_text(r));
        // A damaged fork after a good header leaves what was decoded.
        return r == binhex_result::bad_header || r == binhex_result::not_found ? outcome::failed
                                                                             : outcome::kept_damaged;
    }
    return uudecode(in, out) ? outcome::written : outcome::failed;
}

outcome copy_delivered(const attachment_record& a, byte_sink& out) {
    // The file named by the message: a regular file, not a link someone
    // left in its place (nor a FIFO, whose open would wait).
    file_range in;
    in.adopt(open_regular(a.path, O_RDONLY));
    if (in.fd() < 0) {
        current_host().error(msg_cannot_extract, a.name);
        return outcome::failed;
    }
    bool ok = copy_source(in, out);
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
    return decode_block(msg.in(), block_of(a), out);
}

// Writes what produce() gives into path through a temporary file beside it,
// renamed into place unless producing failed (or, with empty_makes_no_file,
// gave nothing). Failures to write show error 79 with the path. Answers
// what came of it; a file kept damaged is in place.
template <class Produce>
outcome write_target(std::string_view path, bool empty_makes_no_file, Produce produce) {
    atomic_file file;
    if (!file.open(path, 0600)) {
        current_host().error(msg_cannot_extract, path);
        return outcome::failed;
    }
    file_sink sink(file.fd());
    outcome o = produce(static_cast<byte_sink&>(sink));
    if (o != outcome::failed && (!sink.flush() || sink.failed())) {
        current_host().error(msg_cannot_extract, path);
        o = outcome::failed;
    }
    if (o == outcome::failed || (empty_makes_no_file && sink.written() == 0)) {
        file.abort();
        return outcome::failed;
    }
    if (!file.commit()) {
        current_host().error(msg_cannot_extract, path);
        return outcome::failed;
    }
    return o;
}

}  // namespace

void set_file_delivered_hook(std::function<bool(std::string_view path)> hook) {
    delivered_hook() = std::move(hook);
}

std::string proposed_file_name(const attachment_record& a, const message_summary& s, int folder) {
    if (block_of(a) == encoded_block::binhex) {
        open_data msg(s, folder, a.data_position);
        std::string name = msg.ok() ? stored_block_name(msg.in(), encoded_block::binhex) : std::string();
        if (!name.empty()) return safe_file_name(name);
    }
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

    outcome o = write_target(path, false, [&](byte_sink& out) {
        return delivered ? copy_delivered(a, out) : decode_body(a, s, folder, out);
    });
    if (o != outcome::written) return false;
    bool vetoed = delivered_vetoed(path);
    return delivered ? !vetoed : true;
}

std::string proposed_block_name(std::string_view text, encoded_block kind) {
    text_source in(text);
    std::string name = stored_block_name(in, kind);
    return name.empty() ? std::string() : safe_file_name(name);
}

bool decode_block_to_file(std::string_view text, encoded_block kind, std::string_view path) {
    text_source in(text);
    outcome o = write_target(path, kind == encoded_block::uuencoded,
                             [&](byte_sink& out) { return decode_block(in, kind, out); });
    if (o != outcome::written) return false;
    delivered_vetoed(path);  // the forms hear of the file; their answer is not used here
    return true;
}

}  // namespace dm
