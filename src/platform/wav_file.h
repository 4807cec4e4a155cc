// Sound files: the PCM sound of a RIFF WAVE file (the new-mail alert's
// sound). Only plain PCM of 8 or 16 bits, 1-8 channels and 1000-192000
// samples a second is taken; anything else is no sound.
//
// Failures: returned; the caller reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dm {

struct wav_sound {
    int channels = 0;
    int rate = 0;
    int bits = 0;  // 8 or 16
    std::string samples;  // whole frames only
};

// The sound of a file's bytes; nullopt when they are not a WAV file of
// that kind. A data chunk longer than the file (a recording cut short)
// gives what is there.
[[nodiscard]] std::optional<wav_sound> parse_wav(std::string_view bytes);

}  // namespace dm
