// Reading a message aloud through the optional speech module FB_SPCH
// (FB_SPCH.so in the program directory, modules/speech). The module is
// loaded for each reading and unloaded afterwards; without it the reader
// does not offer the command.
//
// The walk over the display lines: from the first line that is not empty,
// each line becomes the pane's current line and its characters are added
// to a piece of at most 2047 characters (a blank first, unless the piece
// is empty or ends with one; what does not fit is dropped). At each "!",
// "." or "?" the piece is spoken and a new one begun; what is left at the
// end is spoken last. The caller may stop the walk before any line (the
// reader stops it at a press of the Space bar or Enter).
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace dm {

constexpr const char* speech_library = "FB_SPCH.DLL";
constexpr std::size_t speech_piece_size = 2047;

// True when the speech module is in the program directory.
bool speech_available();

struct speech_hooks {
    // Makes line n (0-based) the current line of the pane.
    std::function<void(std::size_t n)> make_current;
    // Asked before each line: true stops the walk.
    std::function<bool()> stop_requested;
};

// The walk alone, with the pieces handed to say (for tests and for any
// other receiver).
void walk_speech(const std::vector<std::string>& lines,
                 const std::function<void(const std::string& piece)>& say, const speech_hooks& hooks);

// Loads the module, opens a speech handle with OpenSpeech(0, 0, 0), walks
// the lines through Say, then CloseSpeech and unloads the module. False
// when the module is missing or gives no handle.
bool speak_lines(const std::vector<std::string>& lines, const speech_hooks& hooks = {});

}  // namespace dm
