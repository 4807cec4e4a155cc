/*
 * Hands the addressing and file dialog code the functions it calls back: a chooser for duplicate
 * aliases, a recorder of used directories and a chooser among them.
 */
#include "ui/books/book_windows.h"

#include "addressing/book_lookup.h"
#include "addressing/recent_list.h"
#include "ui/books/duplicate_dialog.h"
#include "ui/books/quick_lookup.h"
#include "ui/controls/file_dialog.h"

namespace dm::ui {

void install_book_windows() {
    install_duplicate_chooser(choose_duplicate);
    set_recent_directory_hook([](std::string_view dir) {
        record_recent(recent_directories_path(), dir, recent_directories_max);
    });
    set_recent_directory_chooser(choose_recent_directory);
}

}  // namespace dm::ui
