/*
 * Keeps the program's document area and answers the folder commands with fixed results: no window,
 * false or an empty string, with the caller's output arguments left as they were.
 */
#include "ui/folder_commands.h"

#include <QMdiArea>
#include <QPointer>

namespace dm::ui {
namespace {
// The pointer turns null by itself when the area is destroyed, so document_area() then gives null
// and not a dangling pointer.
QPointer<QMdiArea> area;
}  // namespace

void set_document_area(QMdiArea* a) { area = a; }
QMdiArea* document_area() { return area.data(); }

// The windows behind these commands are being built; until they are, the
// commands open nothing.
handle open_new_mail_folder(long) { return no_window; }
handle open_folder_manager() { return no_window; }
handle open_folder_window(const std::string&, const std::string&) { return no_window; }
handle find_folder_window(const std::string&) { return no_window; }
bool select_file(selector_type, const std::string&, std::string&, std::string&, QWidget*) {
    return false;
}
std::string select_folder(QWidget*) { return {}; }
void quick_folders_dialog(QWidget*) {}
handle add_lost_folders_and_reopen() { return no_window; }
bool fill_folder_desktop_data(handle, std::span<std::uint8_t, 78>) { return false; }
handle restore_folder_window(std::span<const std::uint8_t>, const std::string&, bool) {
    return no_window;
}
void refresh_folder_fonts() {}

}  // namespace dm::ui
