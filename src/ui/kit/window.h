// The window protocol. Every window of the program registers with a
// procedure and gets a handle; other windows, core notifications and
// extension modules reach it by that handle with numbered messages
// (messages.h). send_message calls the procedure at once; post_message
// queues the call on the Qt event loop; set_timer delivers msg_timer with
// the timer's id in wparam until kill_timer or the window goes.
//
// A handle is never reused while the program runs, so a stale handle
// reaches nothing: send_message answers 0 and post_message false.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace dm::ui {

using handle = std::uint32_t;
constexpr handle no_window = 0;
using wparam = std::uintptr_t;
using lparam = std::intptr_t;

// A window procedure: switches on the message and answers a value whose
// meaning the message defines (0 when it does not handle it).
using window_proc = std::function<long(handle, unsigned msg, wparam, lparam)>;

// Registers widget w (not owned) as a window of class class_name. The
// registration ends by itself when the widget is destroyed.
handle register_window(QWidget* w, std::string_view class_name, window_proc proc);
void unregister_window(handle h);

bool is_window(handle h);
QWidget* window_widget(handle h);
handle window_handle(const QWidget* w);
std::string window_class(handle h);
// The live windows of a class, oldest first.
std::vector<handle> windows_of_class(std::string_view class_name);

long send_message(handle h, unsigned msg, wparam w = 0, lparam l = 0);
bool post_message(handle h, unsigned msg, wparam w = 0, lparam l = 0);

// Starts or restarts timer id of window h with period ms.
bool set_timer(handle h, unsigned id, int ms);
bool kill_timer(handle h, unsigned id);

// The control numbered id inside a dialog (the child named "id_<id>"), for
// callers that know a control only by its number (a message that names
// one, a test); the windows themselves hold the typed controls of their
// compiled forms, so a control renamed in a form fails the build.
QWidget* dialog_item(const QWidget* dialog, int id);

}  // namespace dm::ui
