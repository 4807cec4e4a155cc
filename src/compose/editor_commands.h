// The commands of the message editor (menu and accelerators EDMAIL): their
// numbers, which extension modules and the button column send, their menu
// texts and keys, and the rule that says which of them can be used.
//
// A command whose work lies in a part of the program that is not there
// (address books, spelling, printing, encryption...) is answered by a hook
// named for it that says "not available", and its menu item stays
// disabled; nothing pretends to do it.
//
// Failures: returned; the caller reports them.
#pragma once

#include <span>
#include <string_view>

namespace dm {

// Command numbers (never renumbered: modules send them).
constexpr int ed_glossary_edit = 75;
constexpr int ed_glossary_expand = 76;
constexpr int ed_import = 104;
constexpr int ed_save_draft = 105;
constexpr int ed_print = 107;
constexpr int ed_undo = 131;
constexpr int ed_cut = 132;
constexpr int ed_copy = 133;
constexpr int ed_paste = 134;
constexpr int ed_clear = 135;
constexpr int ed_select_all = 136;
constexpr int ed_spelling = 137;
constexpr int ed_local_users = 141;
constexpr int ed_address_books = 142;
constexpr int ed_distribution_lists = 143;
constexpr int ed_find = 146;
constexpr int ed_find_again = 147;
constexpr int ed_save_window_size = 150;
constexpr int ed_special_pane = 151;
constexpr int ed_attachments_pane = 155;
constexpr int ed_message_pane = 167;
constexpr int ed_quick_lookup = 168;
constexpr int ed_delete_line = 170;
constexpr int ed_reformat = 171;
constexpr int ed_indent = 172;
constexpr int ed_replace = 173;
constexpr int ed_delete_word = 174;
constexpr int ed_enlarge = 176;
constexpr int ed_enlarge_editor = 188;
constexpr int ed_mhs_directory = 240;
constexpr int ed_logged_in_users = 241;
constexpr int ed_font = 299;

// Buttons of the button column (EDMAILM). The pane buttons share their
// numbers with controls of the panes, so the column's buttons are told
// apart by being sent from the column; the menu has its own numbers for
// the panes above.
constexpr int ed_button_attach = 136;
constexpr int ed_button_edit = 137;
constexpr int ed_button_special = 138;
constexpr int ed_button_send = 139;
constexpr int ed_button_cancel = 140;

// The three panes.
enum class editor_pane { message = 0, attachments = 1, special = 2 };

struct editor_command {
    int id;                  // 0: a separator
    std::string_view text;   // menu text with its "&"
    std::string_view keys;   // as "Ctrl+S", "Shift+F3"; empty for none
    std::string_view menu;   // the menu it belongs to
};

// The EDMAIL menu in its order, the send key (Ctrl+Shift+Enter, command
// 139) last.
std::span<const editor_command> editor_command_table();
// The second key of a command that has two (Ctrl+/ expands too), or empty.
std::string_view editor_second_key(int id);

// What the program can do for the editor right now. The hooks below fill
// it; each answers false until its part of the program exists.
struct editor_services {
    bool send = false;           // delivery of the outgoing record
    bool drafts = false;         // saving as a draft
    bool glossary = false;
    bool signatures = false;     // choosing a signature set
    bool spelling = false;
    bool printing = false;
    bool address_books = false;  // books, quick lookup
    bool user_lists = false;     // local users
    bool logged_in_users = false;  // greyed by the network module's flag 0x4
    bool distribution_lists = false;
    bool mhs_directory = false;
    bool encryption = false;
};

bool send_service_available();
bool draft_service_available();
bool glossary_service_available();
bool signature_service_available();
bool spelling_service_available();
bool printing_service_available();
bool address_book_service_available();
// The address books say they are there when they install themselves at
// start-up (they sit above this layer); the user and distribution lists
// and the MHS directory come with them.
void set_address_book_service_available(bool on);
bool user_list_service_available();
bool logged_in_users_available();
bool distribution_list_service_available();
bool mhs_directory_service_available();
bool editor_encryption_available();

editor_services current_editor_services();

// Whether command id can be used with these services while pane is shown.
// The text commands need the message pane; the pane commands, find and
// the window's own commands are always there.
bool editor_command_enabled(int id, const editor_services& s, editor_pane pane);

}  // namespace dm
