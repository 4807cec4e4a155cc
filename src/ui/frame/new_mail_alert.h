// The new-mail alert: the sound file of the settings (field 75, a WAV
// file) played when more mail is waiting than at the last poll. The
// sound goes to the desktop's PulseAudio server, loaded at run time;
// without sound support, or with a file that is not a plain PCM WAV
// (platform/wav_file.h), nothing is heard and nothing is reported.
// Playing runs beside the windows, so a long sound never holds them up.
#pragma once

#include <functional>
#include <string>

namespace dm::ui {

// Plays the file at path when it can. Tests replace the player.
void play_alert_sound(const std::string& path);
void set_alert_player(std::function<void(const std::string&)> player);

}  // namespace dm::ui
