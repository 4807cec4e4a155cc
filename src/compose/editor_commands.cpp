/*
 * Holds the editor's menu as one fixed table and decides which of its commands can be used. The
 * service functions each answer for one part of the program, current_editor_services gathers their
 * answers into a plain struct, and editor_command_enabled judges a command from that struct and
 * the pane shown. The only state that changes is one flag, set when the address books install
 * themselves, and five of the services depend on it.
 */
#include "compose/editor_commands.h"

#include "startup/identity.h"

namespace dm {
namespace {

// The order of the rows is the order of the menu. A separator has the number 0 but still names its
// menu, since that is all that ties it to one. The table lasts for the whole run, so the span
// handed out below stays valid.
constexpr editor_command table[] = {
    {ed_save_draft, "&Save message...", "Ctrl+S", "&File"},
    {ed_import, "&Import into message...", "Ctrl+M", "&File"},
    {0, {}, {}, "&File"},
    {ed_print, "&Print...", "Ctrl+P", "&File"},
    {0, {}, {}, "&File"},
    {ed_save_window_size, "Save &window size", {}, "&File"},
    {ed_font, "&Font...", {}, "&File"},
    {ed_undo, "&Undo", "Ctrl+Z", "&Edit"},
    {0, {}, {}, "&Edit"},
    {ed_cut, "Cu&t", "Ctrl+X", "&Edit"},
    {ed_copy, "&Copy", "Ctrl+C", "&Edit"},
    {ed_paste, "&Paste", "Ctrl+V", "&Edit"},
    {ed_clear, "C&lear", {}, "&Edit"},
    {ed_select_all, "Select &all", "Ctrl+A", "&Edit"},
    {0, {}, {}, "&Edit"},
    {ed_find, "Find te&xt...", "Ctrl+F", "&Edit"},
    {ed_replace, "Find and re&place...", "Ctrl+R", "&Edit"},
    {ed_find_again, "Find/replace a&gain", "Ctrl+G", "&Edit"},
    {0, {}, {}, "&Edit"},
    {ed_delete_line, "Delete current &line", "Ctrl+Y", "&Edit"},
    {ed_delete_word, "Delete word rig&ht", "Ctrl+T", "&Edit"},
    {ed_reformat, "&Reformat paragraph", "Ctrl+B", "&Edit"},
    {ed_indent, "Inde&nt paragraph...", "Ctrl+D", "&Edit"},
    {0, {}, {}, "&Edit"},
    {ed_spelling, "Check &spelling", {}, "&Edit"},
    {ed_message_pane, "Message &editor", "F8", "&View"},
    {ed_attachments_pane, "&Attachments", "F7", "&View"},
    {ed_special_pane, "Special message &options", "F9", "&View"},
    {0, {}, {}, "&View"},
    {ed_enlarge, "Enlarge", "Shift+F4", "&View"},
    {ed_enlarge_editor, "Enlarge message editor", "Ctrl+F8", "&View"},
    {ed_glossary_expand, "&Expand", "Ctrl+E", "&Glossary"},
    {ed_glossary_edit, "&Create/edit...", {}, "&Glossary"},
    {ed_local_users, "&Local users...", "F2", "&Addresses"},
    {ed_address_books, "&Address books...", "F3", "&Addresses"},
    {ed_logged_in_users, "Lo&gged-in users...", "F4", "&Addresses"},
    {ed_distribution_lists, "&Distribution lists...", "F6", "&Addresses"},
    {ed_mhs_directory, "&MHS directory service...", {}, "&Addresses"},
    {ed_quick_lookup, "&Quick lookup", "Shift+F3", "&Addresses"},
    {0, {}, {}, "&Addresses"},
    {ed_button_send, "Sen&d", "Ctrl+Shift+Return", "&Addresses"},
};

// The commands that work on the message text.
bool text_command(int id) {
    // Only commands listed here are tied to the message pane. A new command that changes or
    // searches the text must be added, or it stays enabled while another pane is shown.
    switch (id) {
        case ed_import: case ed_find: case ed_replace: case ed_find_again: case ed_delete_line:
        case ed_delete_word: case ed_reformat: case ed_indent: case ed_glossary_expand: case ed_spelling:
            return true;
    }
    return false;
}

}  // namespace

std::span<const editor_command> editor_command_table() {
    return table;
}

std::string_view editor_second_key(int id) { return id == ed_glossary_expand ? "Ctrl+/" : std::string_view{}; }

// The parts of the program these hooks stand for fill them in when they
// arrive; until then each answers that it is not there.
// Delivery is part of the program.
bool send_service_available() { return true; }
bool draft_service_available() { return true; }
bool glossary_service_available() { return true; }
bool signature_service_available() { return true; }
bool spelling_service_available() { return false; }
bool printing_service_available() { return false; }
namespace {
// Starts false, so everything that depends on the address books is off until
// set_address_book_service_available is called.
bool addressing_installed = false;
}
void set_address_book_service_available(bool on) { addressing_installed = on; }
bool address_book_service_available() { return addressing_installed; }
// The user lists, distribution lists and the MHS directory come with the
// address books; the editor's items open the main window's windows.
bool user_list_service_available() { return addressing_installed; }
// Bit 0x4 set switches the list off: flags of 0x5 disable it, flags of 0x3 do not. The identity is
// looked at only once the address books are installed.
bool logged_in_users_available() { return addressing_installed && !(identity().module_flags & 0x4); }
bool distribution_list_service_available() { return addressing_installed; }
bool mhs_directory_service_available() { return addressing_installed && mhs_directory_in_use(identity()); }
bool editor_encryption_available() { return false; }

// The result is a snapshot. A service that is installed later shows up only in a struct fetched
// afterwards, so fetch a new one before updating the menu.
editor_services current_editor_services() {
    editor_services s;
    s.send = send_service_available();
    s.drafts = draft_service_available();
    s.glossary = glossary_service_available();
    s.signatures = signature_service_available();
    s.spelling = spelling_service_available();
    s.printing = printing_service_available();
    s.address_books = address_book_service_available();
    s.user_lists = user_list_service_available();
    s.logged_in_users = logged_in_users_available();
    s.distribution_lists = distribution_list_service_available();
    s.mhs_directory = mhs_directory_service_available();
    s.encryption = editor_encryption_available();
    return s;
}

// Expects menu numbers. The column's attach and edit buttons share 136 and 137 with select all and
// spelling, so passing 137 for the edit button would get the answer for spelling.
bool editor_command_enabled(int id, const editor_services& s, editor_pane pane) {
    // The pane is tested before the service, and both must allow the command: expanding a glossary
    // entry is refused in the attachments pane even when the glossary is there, while editing the
    // glossary is allowed in every pane.
    if (text_command(id) && pane != editor_pane::message) return false;
    switch (id) {
        case ed_button_send: return s.send;
        case ed_save_draft: return s.drafts;
        case ed_glossary_expand:
        case ed_glossary_edit: return s.glossary;
        case ed_spelling: return s.spelling;
        case ed_print: return s.printing;
        case ed_address_books:
        case ed_quick_lookup: return s.address_books;
        case ed_local_users: return s.user_lists;
        case ed_logged_in_users: return s.logged_in_users;
        case ed_distribution_lists: return s.distribution_lists;
        case ed_mhs_directory: return s.mhs_directory;
    }
    // Numbers without a case need no service and are enabled. That includes unknown numbers and
    // the 0 of a separator, so a new command that relies on a service needs its own case above.
    return true;
}

}  // namespace dm
