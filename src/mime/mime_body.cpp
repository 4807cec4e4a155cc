/*
 * Turns parsed MIME parts into bytes or files. A part's offsets select a range of the message,
 * which is pulled through the decoder for its transfer encoding into a sink, with a character set
 * conversion in between for text when asked for. Saving a body parses the message first and runs
 * that same path into a file. Splitting a part off does no decoding: it copies lines, so the new
 * file stays a message that can be parsed again. Both file writers unlink their file when writing
 * or closing it fails.
 */
#include "mime/mime_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "mime/base64.h"
#include "mime/binhex.h"
#include "mime/decoding_source.h"
#include "mime/qp.h"
#include "mime/uuencode.h"
#include "platform/fs.h"
#include "platform/safe_file.h"

namespace dm {
namespace {

// Passes decoded bytes through a character set conversion on their way out.
class charset_sink final : public byte_sink {
public:
    charset_sink(byte_sink& out, std::string_view charset, text_target target)
        : out_(out), decoder_(charset, target) {}
    bool write(std::string_view bytes) override {
        buf_.clear();
        decoder_.feed(bytes, buf_);
        return out_.write(buf_);
    }
    // To be called once after the last write(): it ends the conversion and passes on what the
    // decoder gives only then.
    bool finish() {
        buf_.clear();
        decoder_.finish(buf_);
        return out_.write(buf_);
    }

private:
    byte_sink& out_;
    text_decoder decoder_;
    std::string buf_;
};

// The body's bytes through the decoder of its transfer encoding.
bool decode_encoded(byte_source& body, int encoding, byte_sink& out) {
    // An encoding without a case of its own, such as 7bit, is copied through unchanged.
    switch (encoding) {
        case mime_encoding_qp: {
            qp_source decoded(body);
            copy_source(decoded, out);
            return true;
        }
        case mime_encoding_base64: {
            auto tables = base64_tables();
            if (!tables) return false;
            base64_source decoded(body, nullptr, *tables);
            copy_source(decoded, out);
            // The verdict is asked for after the copy, since the decoder has to run through the
            // data first; what it decoded is already in out by then.
            return decoded.result();
        }
        case mime_encoding_binhex: return binhex_decode_quiet(body, out) == binhex_result::done;
        case mime_encoding_uuencode: return uudecode(body, out);
        default: return copy_source(body, out);
    }
}

}  // namespace

std::string mime_temp_directory() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? std::string(t) : std::string("/tmp");
}

bool mime_decode_body(const message_source& msg, const mime_part& part, byte_sink& out,
                      const body_options& options) {
    range_source in(msg, part.body_offset, part.body_end);
    bool ok;
    if (part.type == mime_type_text && options.convert_charset) {
        charset_sink conv(out, part.charset, options.target);
        ok = decode_encoded(in, part.encoding, conv);
        // finish() stands before ok so that it runs even after damaged data, and the converted
        // tail still gets out.
        ok = conv.finish() && ok;
    } else {
        ok = decode_encoded(in, part.encoding, out);
    }
    return ok && !msg.error();
}

bool mime_save_body(const message_source& msg, std::string& output, bool text,
                    const body_options& options) {
    mime_part part;
    if (!mime_parse_message(msg, part)) return false;
    // A multipart naming no boundary was retyped as text by the parser, so it passes this test and
    // is saved as text.
    if (part.type == mime_type_multipart) return false;
    unique_fd fd;
    // Noted before output receives the new path, because the failure branch below still needs to
    // know who chose the name.
    bool made_here = output.empty();
    if (made_here) {
        auto path = create_unique(mime_temp_directory(), ".TMP", fd, 0600);
        if (!path) return false;
        output = *path;
    } else {
        fd = open_fd(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!fd) return false;
    }
    file_sink sink(fd.get(), text);
    bool ok = true;
    if (text) {
        line_reader head(msg, part.header_offset, part.body_offset);
        std::string_view line;
        while (head.next(line)) {
            ok = sink.write(strip_line_end(line)) && ok;
            ok = sink.write("\n") && ok;
        }
    }
    bool decoded = mime_decode_body(msg, part, sink, options);
    // Flush comes before close because the sink writes through this descriptor; each call stands
    // left of ok so that an earlier failure does not skip it.
    ok = sink.flush() && ok;
    ok = fd.close() && ok;
    if (!ok) {
        ::unlink(output.c_str());
        if (made_here) output.clear();
        return false;
    }
    (void)decoded;  // damaged data still gives what could be decoded
    return true;
}

bool mime_part_to_message(const message_source& msg, const mime_part& part,
                          std::string_view directory, std::string& path, std::uint64_t& size) {
    unique_fd fd;
    auto made = create_unique(directory, ".TMP", fd, 0600);
    if (!made) return false;
    path = *made;
    file_sink sink(fd.get(), true);
    bool is_message = part.type == mime_type_message;
    if (!is_message) {
        // The message's own header lines, less those that describe its
        // multipart body (with their continuation lines).
        line_reader head(msg);
        std::string_view line;
        bool skipping = false;
        while (head.next(line)) {
            std::string_view t = strip_line_end(line);
            if (t.empty()) break;
            bool continuation = t[0] == ' ' || t[0] == '\t';
            // Nine characters catch both Content-Type and Content-Transfer-Encoding, while
            // Content-Disposition stays. A continuation line leaves skipping as it was, so a
            // folded header is kept or dropped whole.
            if (!continuation) skipping = t.size() >= 9 && iequals(t.substr(0, 9), "CONTENT-T");
            if (skipping) continue;
            sink.write(t);
            sink.write("\n");
        }
    }
    // No empty line has been written after the message's headers, so the part's own header lines
    // continue the same block. A message part starts at its body instead, where the embedded
    // message has its own headers.
    line_reader body(msg, is_message ? part.body_offset : part.header_offset, part.body_end);
    std::string_view line;
    bool ended_line = true;
    while (body.next(line)) {
        sink.write(strip_line_end(line));
        sink.write("\n");
        ended_line = true;
    }
    (void)ended_line;
    bool ok = sink.flush();
    ok = fd.close() && ok && !msg.error();
    if (!ok) {
        ::unlink(path.c_str());
        return false;
    }
    size = sink.written() + 0;
    auto bytes = read_file(path);
    size = bytes ? bytes->size() : 0;
    return true;
}

}  // namespace dm
