/*
 * Opens, finds and restores the folder windows and the folder manager, and runs the folder
 * selection dialogs. Opening first looks for a window that already shows the folder and brings it
 * forward, so a new one is made only when none is found. An empty path stands for the new mail
 * folder throughout, also in the desktop records that are filled and read back here. Windows hear
 * of host notices through the listener table, which joins the Qt host once on behalf of all of
 * them.
 */
#include "ui/folders/folder_commands.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <cstring>
#include <map>

#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "store/desktop_file.h"
#include "store/folder_file.h"
#include "store/tray.h"
#include "ui/folders/folder_manager.h"
#include "ui/kit/document_windows.h"
#include "ui/folders/folder_window.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/kit/qt_host.h"
#include "ui/folders/quick_folders_dialog.h"
#include "ui/folders/selector_dialog.h"

namespace dm::ui {
namespace {

// A folder window whose path the desktop record cannot hold (the path).
constexpr int msg_folder_not_in_desktop = 954;

QPointer<QMdiArea> area;
bool closing = false;

// Built on first use, so it is ready however early a listener is added.
std::map<int, folder_listener>& listeners() {
    static std::map<int, folder_listener> l;
    return l;
}
// Ids only count up, so the id of a removed listener is not given to a later one.
int next_listener = 1;
QtHost* joined_host = nullptr;
int joined_id = 0;

// Puts a document window into the MDI area (or shows it on its own) and
// brings it forward.
void show_document(QWidget* w) {
    if (QMdiArea* a = area.data()) {
        add_document_window(a, w);
    } else {
        w->show();
    }
    w->raise();
    w->activateWindow();
}

// Looks upwards for the MDI frame around the window, since it is the frame that must be restored
// and made active. A window without a frame is raised itself.
void activate(handle h) {
    QWidget* w = window_widget(h);
    if (!w) return;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) {
            if (sub->isMinimized()) sub->showNormal();
            if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
            return;
        }
    w->raise();
    w->activateWindow();
}

// The path without its extension, with dots in directory names left alone: for "A/BOX.FOL" the
// name has 7 characters and its dot is at 3, so 4 are cut and "A/BOX" remains.
std::string stem_of(std::string_view path) {
    std::string p = to_slashes(path);
    std::string_view name = file_name_part(p);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) p.resize(p.size() - (name.size() - dot));
    return p;
}

}  // namespace

void set_document_area(QMdiArea* a) { area = a; }
QMdiArea* document_area() { return area.data(); }

void set_program_closing(bool c) { closing = c; }
bool program_closing() { return closing; }

int add_folder_listener(folder_listener l) {
    // Join the Qt host when the first listener comes (and whenever the
    // host in force is another one than before).
    QtHost* host = QtHost::instance();
    if (host && (listeners().empty() || host != joined_host)) {
        // A join still standing on this same host is ended first, or each notice would arrive
        // twice. A different earlier host is only compared, never called.
        if (joined_host == host && joined_id) host->remove_listener(joined_id);
        joined_host = host;
        joined_id = host->add_listener([](host_notice what, std::string_view arg) { deliver_folder_notice(what, arg); });
    }
    int id = next_listener++;
    listeners().emplace(id, std::move(l));
    return id;
}

void remove_folder_listener(int id) {
    listeners().erase(id);
    // The last listener to go ends the join, but only with the host now in force.
    if (listeners().empty() && joined_host && joined_host == QtHost::instance()) {
        joined_host->remove_listener(joined_id);
        joined_host = nullptr;
        joined_id = 0;
    }
}

void deliver_folder_notice(host_notice what, std::string_view arg) {
    // Listeners may go (their windows close) while being told.
    std::vector<int> ids;
    for (const auto& [id, l] : listeners()) ids.push_back(id);
    for (int id : ids) {
        // Looked up afresh each time, as an earlier listener may have removed this one. Listeners
        // added during the round are not told of this notice.
        auto it = listeners().find(id);
        if (it != listeners().end()) {
            // The copy keeps the function alive while it runs, even if it removes its own entry.
            folder_listener copy = it->second;
            copy(what, arg);
        }
    }
}

handle find_folder_window(const std::string& path) {
    for (handle h : windows_of_class("FOLDER")) {
        FolderWindow* w = folder_window_of(h);
        // A window with folder number 0 has no open folder behind it.
        if (!w || w->folder() == 0) continue;
        // The stems are compared without regard to case, and against both paths of the window, so
        // a folder is found by either of its files whatever the extension.
        if (path.empty() ? w->is_new_mail()
                         : (!w->is_new_mail() && (iequals(stem_of(w->path()), stem_of(path)) ||
                                                  iequals(stem_of(w->message_path()), stem_of(path)))))
            return h;
    }
    return no_window;
}

handle open_folder_window(const std::string& path, const std::string& title) {
    if (handle h = find_folder_window(path); h != no_window) {
        activate(h);
        return h;
    }
    auto* w = new FolderWindow(path, title);
    // The folder could not be opened, so the window is dropped before it is ever shown.
    if (w->folder() == 0) {
        delete w;
        return no_window;
    }
    show_document(w);
    return w->window();
}

handle open_new_mail_folder(long) {
    if (handle h = find_folder_window({}); h != no_window) {
        activate(h);
        // A window that was already open may lack the latest mail, so it is scanned again.
        if (FolderWindow* w = folder_window_of(h)) w->rescan(false);
        return h;
    }
    return open_folder_window({}, string_table_text_or(15, "New mail folder"));
}

// Does nothing when the new mail folder is not open; it never opens the window.
void rescan_new_mail_folder(bool from_poll) {
    if (handle h = find_folder_window({}); h != no_window)
        if (FolderWindow* w = folder_window_of(h)) w->rescan(from_poll);
}

handle open_folder_manager() {
    for (handle h : windows_of_class("FOLMAN")) {
        auto* m = folder_manager_of(h);
        // A manager that was closed can still be listed; passing over it lets a fresh one be made.
        if (!m || m->closed()) continue;
        activate(h);
        return h;
    }
    auto* w = new FolderManager;
    show_document(w);
    return w->window();
}

// The order matters: the old manager is closed, the lost folders are added, and only then is a new
// manager opened, so that it is built with them in place.
handle add_lost_folders_and_reopen() {
    for (handle h : windows_of_class("FOLMAN"))
        if (QWidget* w = window_widget(h)) {
            QWidget* top = w;
            // Ends with the outermost MDI frame, so that the frame is closed together with its
            // contents.
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (qobject_cast<QMdiSubWindow*>(p)) top = p;
            top->close();
        }
    add_lost_folders();
    return open_folder_manager();
}

bool select_file(selector_type type, const std::string& prompt, std::string& path, std::string& title,
                 QWidget* parent) {
    // Only one selector may be open at a time; a second request beeps and fails.
    if (SelectorDialog::is_open()) {
        current_host().beep();
        return false;
    }
    SelectorDialog d(type, prompt, parent ? parent : dialog_owner());
    if (d.exec() != QDialog::Accepted) return false;
    // path and title are set only on OK; after Cancel they hold what the caller put in.
    path = d.chosen_path();
    title = d.chosen_title();
    return true;
}

std::string select_folder(QWidget* parent) {
    std::string path, title;
    if (!select_file(selector_type::folder, string_table_text_or(16, "Select a folder"), path, title, parent)) return {};
    return path;
}

void quick_folders_dialog(QWidget* parent) {
    QuickFoldersDialog d(parent ? parent : dialog_owner());
    d.exec();
}

bool fill_folder_desktop_data(handle folder_window, std::span<std::uint8_t, 78> data) {
    FolderWindow* w = folder_window_of(folder_window);
    if (!w || w->folder() == 0) return false;
    // The zeros end the path for restore_folder_window, and a record left all zero means the new
    // mail folder.
    std::memset(data.data(), 0, data.size());
    if (w->is_new_mail()) return true;
    std::string p = w->message_path().empty() ? w->path() : w->message_path();
    // A path the record cannot hold is kept relative to the home mailbox
    // directory when that fits; otherwise the window is left out of the
    // desktop, said once, and never saved cut.
    auto stored = desktop_path_form(p, identity().home_dir);
    if (!stored) {
        current_host().warning(msg_folder_not_in_desktop, p);
        return false;
    }
    std::memcpy(data.data(), stored->data(), stored->size());
    return true;
}

handle restore_folder_window(std::span<const std::uint8_t> data, const std::string& title, bool minimised) {
    // A path may fill the whole record with no zero after it, so the search also stops at the
    // record's end.
    std::size_t n = 0;
    while (n < data.size() && data[n] != 0) ++n;
    std::string path = desktop_file_path(std::string(reinterpret_cast<const char*>(data.data()), n),
                                         identity().home_dir);
    // A folder whose file is gone is not reopened. The empty path skips this test, as it means new
    // mail.
    if (!path.empty() && !find_file(path)) return no_window;
    // The saved title carries the count the window appended; the folder's
    // own title is taken afresh.
    std::string t = title;
    // Cuts at the last " (" only: "Work (old) (3)" becomes "Work (old)".
    if (auto cut = t.rfind(" ("); cut != std::string::npos) t.resize(cut);
    handle h = path.empty() ? open_new_mail_folder() : open_folder_window(path, t);
    if (h && minimised)
        if (QWidget* w = window_widget(h))
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) sub->showMinimized();
    return h;
}

void refresh_folder_fonts() {
    for (handle h : windows_of_class("FOLDER"))
        if (FolderWindow* w = folder_window_of(h)) w->refresh_font();
}

}  // namespace dm::ui
