// The speech module: OpenSpeech, Say and CloseSpeech over espeak-ng.
//
// Say hands espeak-ng one piece of text at a time and waits until it has
// been spoken, so the reader can look at the keyboard between pieces. The
// texts arrive in the program's ANSI set (Windows-1252) and are given to
// espeak-ng as UTF-8. With DMSPEECH_WAV set the samples go to that file
// (a WAV file) instead of the sound device.
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define DM_SPEECH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Windows-1252 0x80-0x9F; 0 where the set has no character.
constexpr char16_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Converts byte by byte through a code point. Bytes 0xA0 to 0xFF are already their own code
// points, and only 0x80 to 0x9F go through the table. 0xE9 gives C3 A9, while 0x80 becomes 0x20AC
// and gives E2 82 AC. No table value exceeds 0xFFFF, so three bytes are enough.
std::string to_utf8(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned c = *p;
        if (c >= 0x80 && c < 0xA0) c = cp1252_high[c - 0x80];
        // A zero from the table marks a byte without a character. It is dropped, since a zero in
        // the output would end the text early for espeak-ng.
        if (c == 0) continue;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct wav_file {
    std::FILE* f = nullptr;
    std::uint32_t samples = 0;
    int rate = 22050;

    // Bytes are split off by shifting, so the file is little-endian, as WAV requires, whatever the
    // host's byte order.
    void put32(std::uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    }
    void put16(std::uint16_t v) {
        unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    }
    // Runs twice for each file: at opening with samples at 0, to reserve the 44 header bytes, and
    // at closing to fill in the real sizes. The final seek puts the position back at the end, so
    // samples follow the header.
    void header() {
        std::fseek(f, 0, SEEK_SET);
        std::fwrite("RIFF", 1, 4, f);
        // The RIFF size leaves out the first 8 bytes of the file: 22050 samples are 44100 data
        // bytes, which gives 44136.
        put32(36 + samples * 2);
        std::fwrite("WAVEfmt ", 1, 8, f);
        put32(16);
        put16(1);  // PCM
        put16(1);  // mono
        put32(static_cast<std::uint32_t>(rate));
        put32(static_cast<std::uint32_t>(rate) * 2);
        put16(2);
        put16(16);
        std::fwrite("data", 1, 4, f);
        put32(samples * 2);
        std::fseek(f, 0, SEEK_END);
    }
};

// Shared by OpenSpeech, keep_samples and CloseSpeech. A null wav.f means that no file is being
// written.
wav_file wav;
bool open = false;

// espeak-ng calls this during synthesis, with null data at the end of a text, hence the test.
// Returning 0 tells it to go on; 1 would abort the synthesis.
int keep_samples(short* data, int count, espeak_EVENT*) {
    if (wav.f && data && count > 0) {
        for (int i = 0; i < count; ++i) {
            auto v = static_cast<std::uint16_t>(data[i]);
            unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
            std::fwrite(b, 1, 2, wav.f);
        }
        wav.samples += static_cast<std::uint32_t>(count);
    }
    return 0;
}

}  // namespace

// Answers handle 1 on success and 0 on failure. There is one engine, so a second call before
// CloseSpeech is refused. Each failure after initialization terminates the engine again, so a
// later call can start afresh.
DM_SPEECH_EXPORT long OpenSpeech(long, long, long) {
    if (open) return 0;
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    if (espeak_ng_Initialize(&context) != ENS_OK) {
        espeak_ng_ClearErrorContext(&context);
        return 0;
    }
    const char* wav_path = std::getenv("DMSPEECH_WAV");
    espeak_ng_STATUS s;
    if (wav_path && *wav_path) {
        wav.f = std::fopen(wav_path, "wb");
        if (!wav.f) {
            espeak_ng_Terminate();
            return 0;
        }
        s = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        // The rate must be known before header writes it, and the callback must be set before the
        // first Say.
        wav.rate = espeak_ng_GetSampleRate();
        wav.samples = 0;
        wav.header();
        espeak_SetSynthCallback(keep_samples);
    } else {
        s = espeak_ng_InitializeOutput(
            static_cast<espeak_ng_OUTPUT_MODE>(ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO), 0,
            nullptr);
    }
    const char* voice = std::getenv("DMSPEECH_VOICE");
    // An empty DMSPEECH_VOICE counts as unset. A failed output setup skips this call and reaches
    // the common cleanup below.
    if (s == ENS_OK) s = espeak_ng_SetVoiceByName(voice && *voice ? voice : "en");
    if (s != ENS_OK) {
        if (wav.f) std::fclose(wav.f);
        wav.f = nullptr;
        espeak_ng_Terminate();
        return 0;
    }
    open = true;
    return 1;
}

DM_SPEECH_EXPORT int Say(long handle, const char* text) {
    if (!open || handle != 1 || !text) return 0;
    std::string utf8 = to_utf8(text);
    // Text with nothing left after conversion counts as spoken, so the caller does not take it for
    // a failure.
    if (utf8.empty()) return 1;
    // The size includes the terminating zero. The character flag must match what to_utf8 produces,
    // and without the SSML flag markup in the text is not interpreted.
    if (espeak_ng_Synthesize(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                             nullptr, nullptr) != ENS_OK)
        return 0;
    return espeak_ng_Synchronize() == ENS_OK ? 1 : 0;
}

DM_SPEECH_EXPORT void CloseSpeech(long handle) {
    if (!open || handle != 1) return;
    // Pending speech is finished before the engine goes, and the header is written after that,
    // when samples has its final value. Clearing wav.f lets a later OpenSpeech use the sound
    // device.
    espeak_ng_Synchronize();
    espeak_ng_Terminate();
    if (wav.f) {
        wav.header();
        std::fclose(wav.f);
        wav.f = nullptr;
    }
    open = false;
}
