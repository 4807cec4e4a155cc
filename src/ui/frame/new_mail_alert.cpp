#include "ui/frame/new_mail_alert.h"

#include <dlfcn.h>
#include <pulse/simple.h>

#include <thread>

#include "platform/coding.h"
#include "platform/fs.h"

namespace dm::ui {
namespace {

std::function<void(const std::string&)> player;

// The few calls of the PulseAudio simple interface, found at run time so
// that the program starts on a machine without it.
struct pulse_simple {
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_drain) drain = nullptr;
    decltype(&pa_simple_free) close = nullptr;
    bool ok = false;
};

const pulse_simple& pulse() {
    static pulse_simple p = [] {
        pulse_simple s;
        void* lib = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return s;
        s.open = reinterpret_cast<decltype(&pa_simple_new)>(dlsym(lib, "pa_simple_new"));
        s.write = reinterpret_cast<decltype(&pa_simple_write)>(dlsym(lib, "pa_simple_write"));
        s.drain = reinterpret_cast<decltype(&pa_simple_drain)>(dlsym(lib, "pa_simple_drain"));
        s.close = reinterpret_cast<decltype(&pa_simple_free)>(dlsym(lib, "pa_simple_free"));
        s.ok = s.open && s.write && s.drain && s.close;
        return s;
    }();
    return p;
}

void play(wav_sound sound) {
    const pulse_simple& p = pulse();
    if (!p.ok) return;
    pa_sample_spec sample_format{};
    sample_format.format = sound.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sample_format.channels = static_cast<std::uint8_t>(sound.channels);
    sample_format.rate = static_cast<std::uint32_t>(sound.rate);
    int err = 0;
    pa_simple* s = p.open(nullptr, "Dovrel Mail", PA_STREAM_PLAYBACK, nullptr, "New mail", &sample_format,
                          nullptr, nullptr, &err);
    if (!s) return;  // no sound server: silent
    if (p.write(s, sound.samples.data(), sound.samples.size(), &err) == 0) p.drain(s, &err);
    p.close(s);
}

}  // namespace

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
            // A data chunk longer than the file (a recording cut short) plays what is there.
            w.samples = std::string(bytes.substr(body, std::min(size, avail)));
            if (w.channels < 1 || w.channels > 8 || w.rate < 1000 || w.rate > 192000 ||
                (w.bits != 8 && w.bits != 16))
                return std::nullopt;
            std::size_t frame = static_cast<std::size_t>(w.channels * w.bits / 8);
            w.samples.resize(w.samples.size() / frame * frame);
            return w;
        }
        if (size > avail) break;
        off = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

void set_alert_player(std::function<void(const std::string&)> p) { player = std::move(p); }

void play_alert_sound(const std::string& path) {
    if (player) {
        player(path);
        return;
    }
    if (path.empty()) return;
    auto bytes = read_file(path);
    if (!bytes) return;
    auto sound = parse_wav(*bytes);
    if (!sound) return;
    std::thread(play, std::move(*sound)).detach();
}

}  // namespace dm::ui
