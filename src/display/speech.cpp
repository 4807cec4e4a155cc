/*
 * Speaks display lines by cutting them into sentences and passing these to a module loaded at run
 * time. speak_lines loads the module and lends its Say function to walk_speech, which does the
 * cutting and knows nothing of the module. speech_available uses the same lookup, but a module it
 * finds may still fail to open.
 */
#include "display/speech.h"

#include <array>
#include <optional>

#include "platform/library.h"
#include "startup/identity.h"

namespace dm {
namespace {

using open_speech_fn = long (*)(long, long, long);
using say_fn = int (*)(long, const char*);
using close_speech_fn = void (*)(long);

std::optional<std::string> module_path() {
    const std::array<std::string, 1> dirs = {program().program_dir};
    if (dirs[0].empty()) return std::nullopt;
    return find_library(speech_library, dirs);
}

}  // namespace

bool speech_available() { return module_path().has_value(); }

void walk_speech(const std::vector<std::string>& lines,
                 const std::function<void(const std::string& piece)>& say, const speech_hooks& hooks) {
    std::size_t n = 0;
    while (n < lines.size() && lines[n].empty()) ++n;
    std::string piece;
    auto add = [&](char c) {
        if (piece.size() < speech_piece_size) piece += c;
    };
    for (; n < lines.size(); ++n) {
        if (hooks.stop_requested && hooks.stop_requested()) break;
        if (hooks.make_current) hooks.make_current(n);
        if (!piece.empty() && piece.back() != ' ') add(' ');
        for (char c : lines[n]) {
            add(c);
            // The test looks at c and not at the piece, so a mark that add dropped still ends a
            // full piece. Each mark counts by itself: "3.14" is spoken as "3." and "14".
            if (c == '!' || c == '.' || c == '?') {
                say(piece);
                piece.clear();
            }
        }
    }
    if (!piece.empty()) say(piece);
}

bool speak_lines(const std::vector<std::string>& lines, const speech_hooks& hooks) {
    auto path = module_path();
    if (!path) return false;
    library lib;
    if (!lib.open(*path)) return false;
    auto open_speech = reinterpret_cast<open_speech_fn>(lib.symbol("OpenSpeech"));
    auto say = reinterpret_cast<say_fn>(lib.symbol("Say"));
    auto close_speech = reinterpret_cast<close_speech_fn>(lib.symbol("CloseSpeech"));
    // All three functions must be found before a handle is opened, so that none is opened that
    // could not be closed.
    if (!open_speech || !say || !close_speech) return false;
    long h = open_speech(0, 0, 0);
    if (!h) return false;

    walk_speech(lines, [&](const std::string& piece) { say(h, piece.c_str()); }, hooks);
    close_speech(h);
    return true;
}

}  // namespace dm
