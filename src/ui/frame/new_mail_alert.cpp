/*
 * Plays the alert sound, either through an installed player or through PulseAudio. The built-in
 * way reads and parses the file on the calling thread, then hands the samples to a detached
 * thread, so the caller does not wait for the sound. Every failure along the way ends in silence
 * and is not reported.
 */
#include "ui/frame/new_mail_alert.h"

#include <dlfcn.h>
#include <pulse/simple.h>

#include <cstdint>
#include <thread>

#include "platform/fs.h"
#include "platform/wav_file.h"

namespace dm::ui {
namespace {

std::function<void(const std::string&)> player;

// The few calls of the PulseAudio simple interface, found at run time so
// that the program starts on a machine without it.
struct pulse_simple {
    // Taking the types from the header keeps the pointers in step with the library's declarations
    // without linking to it.
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_drain) drain = nullptr;
    decltype(&pa_simple_free) close = nullptr;
    bool ok = false;
};

const pulse_simple& pulse() {
    // Loaded once, at the first sound; a failed load is remembered and not tried again. The
    // library stays open because the pointers lead into it.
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

// Takes the sound by value because its thread outlives the caller.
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
    // Draining waits until the buffered sound has been heard; closing without it could cut off the
    // end.
    if (p.write(s, sound.samples.data(), sound.samples.size(), &err) == 0) p.drain(s, &err);
    p.close(s);
}

}  // namespace

void set_alert_player(std::function<void(const std::string&)> p) { player = std::move(p); }

void play_alert_sound(const std::string& path) {
    // An installed player receives every path, even an empty one, and runs on the calling thread.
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
