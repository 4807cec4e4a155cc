/*
 * Turns lines of text into sentence-sized pieces and hands them to a speech library loaded at run
 * time. speak_lines loads the library, resolves its entry points and runs walk_speech between
 * opening and closing the speech handle, while walk_speech itself knows nothing of the library. A
 * key filter on the application supplies the stop test when the caller brings none.
 */
#include "ui/readers/speech.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <array>

#include "platform/library.h"
#include "startup/identity.h"

namespace dm::ui {
namespace {

using open_speech_fn = long (*)(long, long, long);
using say_fn = int (*)(long, const char*);
using close_speech_fn = void (*)(long);

// Looks in the program's own directory only; an unknown directory gives nothing rather than a
// search elsewhere.
std::optional<std::string> module_path() {
    const std::array<std::string, 1> dirs = {program().program_dir};
    if (dirs[0].empty()) return std::nullopt;
    return find_library(speech_library, dirs);
}

// Notes a press of the Space bar or Enter anywhere in the program while
// speech runs, and keeps it from doing anything else.
class stop_keys : public QObject {
public:
    stop_keys() {
        if (qApp) qApp->installEventFilter(this);
    }
    ~stop_keys() override {
        if (qApp) qApp->removeEventFilter(this);
    }
    bool pressed = false;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) {
                pressed = true;
                // Returning true ends the event's delivery, so the focused control never sees the
                // key.
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }
};

}  // namespace

bool speech_available() { return module_path().has_value(); }

void walk_speech(const std::vector<std::string>& lines,
                 const std::function<void(const std::string& piece)>& say, const speech_hooks& hooks) {
    std::size_t n = 0;
    while (n < lines.size() && lines[n].empty()) ++n;
    std::string piece;
    // Characters beyond speech_piece_size are dropped, yet a sentence mark still ends the piece
    // when it was itself dropped.
    auto add = [&](char c) {
        if (piece.size() < speech_piece_size) piece += c;
    };
    for (; n < lines.size(); ++n) {
        if (hooks.stop_requested && hooks.stop_requested()) break;
        if (hooks.make_current) hooks.make_current(n);
        // Joins a sentence running over a line break: "Hello" followed by "world. Bye" gives the
        // pieces "Hello world." and " Bye".
        if (!piece.empty() && piece.back() != ' ') add(' ');
        for (char c : lines[n]) {
            add(c);
            if (c == '!' || c == '.' || c == '?') {
                say(piece);
                piece.clear();
            }
        }
    }
    // Text after the last sentence mark has not been spoken yet.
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
    if (!open_speech || !say || !close_speech) return false;
    long h = open_speech(0, 0, 0);
    if (!h) return false;

    stop_keys keys;
    // A copy, since the caller's hooks are const; its lambda refers to keys, which therefore is
    // declared first and outlives it.
    speech_hooks walk = hooks;
    if (!walk.stop_requested) {
        walk.stop_requested = [&keys] {
            // The keys pressed while the last piece was spoken arrive now.
            QCoreApplication::processEvents();
            return keys.pressed;
        };
    }
    walk_speech(lines, [&](const std::string& piece) { say(h, piece.c_str()); }, walk);
    close_speech(h);
    return true;
}

}  // namespace dm::ui
