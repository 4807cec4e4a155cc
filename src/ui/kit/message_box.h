// The numbered message boxes: error (ERR1/ERR2), warning (WARN1/WARN2) and
// question (WARN3/WARN4). The text is message `number` of the resource
// file: its first line the caption, the rest, formatted with the two
// arguments, shown in the read-only edit control 101. A text of more than
// 150 characters takes the large form of the box. Every box is modal,
// owned by the main window, centred on the screen, and closes itself after
// the box timeout (timer 1009) as if cancelled.
//
// Before a box is shown, extension event 17 (errors) or 18 (warnings and
// questions) goes to the extension hook, which may veto the box.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace dm::ui {

enum class box_kind { error, warning, question };

// Texts up to this many characters use the short form of a box.
constexpr std::size_t short_box_limit = 150;
constexpr int default_box_timeout_ms = 30000;

// How long a box waits before closing itself; tests shorten it.
void set_box_timeout(int ms);
int box_timeout();

// The receiver of extension events (the forms host installs it). It
// answers true to veto the event. Without a hook nothing is vetoed.
using extension_event_hook = std::function<bool(int event, long data)>;
void set_extension_event_hook(extension_event_hook hook);
bool extension_event_vetoed(int event, long data);

// The dialog template a box of this kind and text length uses.
const char* box_template(box_kind kind, std::size_t text_length);

// Shows message `number` in the box of its kind and answers id_ok, id_yes,
// id_no or id_cancel (a box that closed itself, or Escape); 0 when the
// resource file has no such message, in which case nothing is shown. The
// extension event and the error beep are the host's part (qt_host.h).
int show_message_box(box_kind kind, int number, std::string_view a = {},
                     std::string_view b = {});

// A standard message box with the given buttons: "message_box" of the
// resource file's messages (caption from the first line) and a literal
// form. Answers id_ok, id_yes, id_no or id_cancel; 0 for a missing message.
enum class box_buttons { ok, yes_no, yes_no_cancel };
int message_box(int number, box_buttons buttons, std::string_view a = {},
                std::string_view b = {});
int text_box(std::string_view title, std::string_view text, box_buttons buttons,
             bool stop_icon = false);

// The window that owns boxes and dialogs: the main window when there is
// one, else none.
QWidget* dialog_owner();
// Moves a top-level window to the middle of the screen it is on.
void centre_on_screen(QWidget* w);

}  // namespace dm::ui
