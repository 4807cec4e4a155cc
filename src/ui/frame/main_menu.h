// The menu of the main window (menu FRAME) and the menu builder that
// completes the menus of the main window, editor windows and folder
// windows at run time. Menu items carry their command number (QAction
// data, object name "cmd_<number>"); choosing one sends the number to the
// window's procedure as msg_command.
//
// Commands served by windows that other parts of the program provide
// (editors, preferences, the Internet mailer...) register a handler here;
// a menu item is enabled only when its command is served, so a command
// whose window is not part of the program stays visibly disabled.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

namespace dm::ui {

// The kinds of windows whose menus the builder completes (extension
// event 22 gets the number).
enum class menu_kind { frame = 0, editor = 1, folder = 2 };

// A handler of a main-window command; answers whether it served it.
using frame_command = std::function<bool(int id)>;
void register_frame_command(int id, frame_command handler);
void unregister_frame_command(int id);
// The registered handler, or nullptr.
const frame_command* find_frame_command(int id);
// Called whenever a command is registered or unregistered, so that the
// menu items, buttons and keys that send it follow at once.
void set_frame_commands_changed_hook(std::function<void()> hook);

// The program-wide feature byte: "Extended features..." is offered when
// it is non-zero and its high nibble is below 3.
void set_feature_byte(std::uint8_t b);
std::uint8_t feature_byte();
bool extended_features_offered(std::uint8_t b);

// Whether the Internet mailer can be offered now (the sockets layer
// installs the test; without one it cannot).
void set_internet_available(std::function<bool()> test);
bool internet_available();

// Called last by the menu builder with the completed menu bar and its
// kind: the extensions add their items here and hear event 22.
void set_menu_extension_hook(std::function<void(QMenuBar*, menu_kind)> hook);

// What the menu builder looks at.
struct menu_conditions {
    std::uint8_t feature_byte = 0;
    bool mhs_directory = false;     // MHS delivery flags 0x1 and 0x10 both set
    bool logged_in_greyed = false;  // module flag 0x4 of the network identity
    bool network_module = false;
    bool internet = false;          // the sockets library can be used
    bool offline = false;
    bool user_management = false;   // module-less, per-user mailboxes, an administrator
};
menu_conditions current_menu_conditions();

// The action of command id in a menu bar (searching sub-menus), or nullptr.
QAction* find_command(QMenuBar* bar, int id);

// The menu builder: inserts "File ser&vers..." (138) before "E&xit"
// with a network module; the Internet mailer's items (210, 211, 212,
// 189, 187), the offline item and a separator before "&Print..." when
// the sockets library can be used; "User management" (322) and a
// separator before "&Local users..."; then calls the extension hook.
// New items send their number through dispatch.
void complete_menu(QMenuBar* bar, menu_kind kind, const menu_conditions& c,
                   const std::function<void(int)>& dispatch);

// The offline item follows the mode: "Enter offline mode" (320) or
// "Leave offline mode" (321); the mail runs 189, 211 and 212 are
// disabled while offline.
void update_offline_items(QMenuBar* bar, bool offline);

// Fills the main window's menu bar with the FRAME menu. served tells
// whether a command has its work; items without it are disabled.
// Answers the Window menu, whose list of document windows the frame keeps.
QMenu* build_frame_menu(QMenuBar* bar, const std::function<void(int)>& dispatch,
                        const std::function<bool(int)>& served);

// Enables exactly the items whose commands are served (after a command
// was registered or the conditions changed).
void refresh_menu_enabled(QMenuBar* bar, const std::function<bool(int)>& served);

}  // namespace dm::ui
