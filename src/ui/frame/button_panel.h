// The button panel: one-click access to the most used commands, in one
// of three forms (settings field 35):
//
//   0  a floating MDI child (class BPnl, title string 42 "Button Panel")
//      holding the dialog BPANEL, a row of text buttons;
//   1  the same with the dialog BPANELV, a column (title string 92 "BP");
//   2  the toolbar BPANELT of bitmap buttons fixed under the menu bar,
//      whose last five places (850-854) extensions may claim.
//
// The panel dialogs are of class bordlg_bp (procedure button_proc). A
// button sends its command to the main window, or to the active document
// window (activated first, its focus given back) for the editing buttons.
// A right click shows the button's text on the status line. The floating
// panel's place and size are kept in field 37 (left, top, width, height
// in the MDI client); closing it by hand sets field 36, so that it does
// not come back at the next start.
#pragma once

#include <QPixmap>
#include <functional>
#include <string>

#include "ui/kit/window.h"

class QMdiArea;
class QMdiSubWindow;
class QToolBar;
class QWidget;

namespace dm::ui {

class FrameWindow;

constexpr int panel_rebuild = 1;
constexpr int panel_bring_forward = 2;

// Shows the panel in the form of the settings (flags panel_rebuild,
// panel_bring_forward).
void show_button_panel(FrameWindow* frame, int flags);
// Closes the panel without counting it as the user's close (exit, a
// change of form).
void close_button_panel();

// The panel in use, for tests and the screenshots.
QToolBar* panel_toolbar();
QMdiSubWindow* floating_panel();
// The panel dialog (bordlg_bp) of the form in use, or nullptr.
QWidget* panel_dialog();

// The document window that commands go to: the active one, or, while the
// floating panel is active (it was just clicked), the one used before it.
QMdiSubWindow* document_in_use(QMdiArea* mdi);

// Enables each button of the panel in use whose command is served, and
// disables the others, as their menu items are.
void refresh_panel_buttons(const std::function<bool(int)>& served);

// The command a panel button sends, and whether it goes to the active
// document window; 0 for a button without one (extension buttons).
struct panel_command {
    int command = 0;
    bool to_document = false;
};
panel_command panel_button_command(int button);

// The button whose text a right click on `button` shows: a hidden
// Internet button stands for the extension button in its place.
int panel_text_button(int button, bool internet_buttons_hidden);

// Extension buttons: the toolbar's places 850-854. An empty slot hides
// its button. A click sends the slot's message to its target window, or,
// without a target, starts extension n + 1 (main command 450 + n).
struct extension_button {
    QPixmap bitmap;
    handle target = no_window;
    unsigned message = 0;
    wparam w = 0;
    lparam l = 0;
    std::string help;
};
constexpr int extension_button_first = 850;
constexpr int extension_button_count = 5;
// Fills the first empty slot; answers the button's number, or 0 when all
// five are taken.
int add_extension_button(const extension_button& b);
void remove_extension_button(int id);

// The button panel settings dialog BPP (command 158): true when the form
// was changed (the panel is then rebuilt in its new form).
bool button_panel_settings(FrameWindow* frame);

}  // namespace dm::ui
