// The new-mail alert: the sound file of the settings (field 75, a WAV
// file) played when more mail is waiting than at the last poll. The
// sound goes to the desktop's PulseAudio server, loaded at run time;
// without sound support, or with a file that is not a plain PCM WAV,
// nothing is heard and nothing is reported. Playing runs beside the
// windows, so a long sound never holds them up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dm::ui {

// A PCM sound taken out of a WAV file.
struct wav_sound {
    int channels = 0;
    int rate = 0;
    int bits = 0;  // 8 or 16
    std::string samples;
};
std::optional<wav_sound> parse_wav(std::string_view bytes);

// Plays the file at path when it can. Tests replace the player.
void play_alert_sound(const std::string& path);
void set_alert_player(std::function<void(const std::string&)> player);

}  // namespace dm::ui
