/*
 * Walks the chunks of a RIFF WAVE file in order until it meets the sound data, and returns that
 * with its format. The format chunk must come before the data chunk; other kinds are skipped, and
 * one that runs past the end stops the walk with no sound.
 */
#include "platform/wav_file.h"

#include <algorithm>

#include "platform/coding.h"

namespace dm {

std::optional<wav_sound> parse_wav(std::string_view bytes) {
    auto b = as_bytes(bytes);
    if (b.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return std::nullopt;
    wav_sound w;
    bool have_format = false;
    std::size_t off = 12;
    while (off + 8 <= b.size()) {
        std::string_view id = bytes.substr(off, 4);
        std::size_t size = get_u32le(b, off + 4);
        std::size_t body = off + 8;
        std::size_t avail = b.size() - body;
        if (id == "fmt ") {
            if (size < 16 || avail < 16) return std::nullopt;
            if (get_u16le(b, body) != 1) return std::nullopt;  // PCM only
            w.channels = get_u16le(b, body + 2);
            w.rate = static_cast<int>(get_u32le(b, body + 4));
            w.bits = get_u16le(b, body + 14);
            have_format = true;
        } else if (id == "data") {
            if (!have_format) return std::nullopt;
            // A data chunk longer than the file (a recording cut short) keeps what is there.
            w.samples = std::string(bytes.substr(body, std::min(size, avail)));
            if (w.channels < 1 || w.channels > 8 || w.rate < 1000 || w.rate > 192000 ||
                (w.bits != 8 && w.bits != 16))
                return std::nullopt;
            // The checks above keep this between 1 and 16, so the division below is never by zero.
            std::size_t frame = static_cast<std::size_t>(w.channels * w.bits / 8);
            // Drops a partial last frame: 16-bit stereo has frames of 4 bytes, so 4099 bytes
            // become 4096.
            w.samples.resize(w.samples.size() / frame * frame);
            return w;
        }
        if (size > avail) break;
        off = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

}  // namespace dm
