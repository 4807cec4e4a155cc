// Reading a reader's lines aloud (display/speech.h) in the windows: a
// press of the Space bar or Enter anywhere in the program stops the walk
// before the next line, and does nothing else while speech runs.
#pragma once

#include <string>
#include <vector>

#include "display/speech.h"

namespace dm::ui {

// speak_lines, stopped by the keys unless hooks bring their own stop.
bool speak_until_key(const std::vector<std::string>& lines, speech_hooks hooks = {});

}  // namespace dm::ui
