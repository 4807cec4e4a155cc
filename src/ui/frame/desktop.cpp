/*
 * Saves the open MDI windows to a desktop file and opens them again from it. save_desktop makes
 * one record per window, asking the window by message for the data needed to reopen it;
 * restore_desktop reads the records back and hands each to the restorer registered for its window
 * class. FOLDER and FOLMAN are built in; another class must be registered before restore_desktop
 * runs, or its records are passed over.
 */
#include "ui/frame/desktop.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <map>

#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "ui/kit/ansi_text.h"
#include "ui/folders/folder_commands.h"
#include "ui/kit/messages.h"

namespace dm::ui {
namespace {

constexpr int msg_desktop_not_saved = 952;

std::map<std::string, desktop_restorer>& restorers() {
    static std::map<std::string, desktop_restorer> r = {
        {"FOLDER", [](const desktop_record& d) {
             return restore_folder_window(d.data, d.title, d.minimised);
         }},
        {"FOLMAN", [](const desktop_record&) { return open_folder_manager(); }},
    };
    return r;
}

// The classes whose reopen data begins with the path of their file.
bool names_a_file(const std::string& cls) { return cls == "FOLDER" || cls == "ABOOK" || cls == "DLIST"; }

handle document_of(QMdiSubWindow* sub) {
    if (handle h = window_handle(sub->widget()); h != no_window) return h;
    return window_handle(sub);
}

}  // namespace

void register_desktop_class(const std::string& class_name, desktop_restorer restorer) {
    restorers()[class_name] = std::move(restorer);
}

std::string desktop_path() { return home_path(desktop_file_name); }

bool save_desktop(QMdiArea* mdi, const std::string& path) {
    std::vector<desktop_record> records;
    if (mdi) {
        // Qt lists the topmost window last, so the records run from back to front and a restore
        // opens the topmost window last.
        for (QMdiSubWindow* sub : mdi->subWindowList(QMdiArea::StackingOrder)) {
            handle h = document_of(sub);
            if (h == no_window) continue;
            desktop_record r;
            r.class_name = window_class(h);
            r.title = to_ansi(sub->windowTitle());
            if (sub->isMinimized()) {
                // The right and bottom edges are left + width and top + height, one more than
                // QRect::right() and bottom(): left 10 and width 160 give 170.
                QRect g = sub->geometry();
                r.minimised = true;
                r.minimised_rect = {static_cast<std::int16_t>(g.left()), static_cast<std::int16_t>(g.top()),
                                    static_cast<std::int16_t>(g.left() + g.width()),
                                    static_cast<std::int16_t>(g.top() + g.height())};
            }
            long answer = send_message(h, msg_desktop_data, desktop_data_size,
                                       reinterpret_cast<lparam>(r.data.data()));
            if (answer == 0 && r.class_name == "FOLDER")
                answer = fill_folder_desktop_data(h, r.data) ? 1 : 0;
            // The folder manager needs no reopen data: its record alone
            // opens it again.
            if (answer == 0 && r.class_name == "FOLMAN") answer = 1;
            if (answer != 0) records.push_back(std::move(r));
        }
    }
    // Written even with no records, so an earlier desktop file does not bring back windows closed
    // since.
    if (!write_desktop_file(path, records)) {
        current_host().warning(msg_desktop_not_saved, path);
        return false;
    }
    return true;
}

int restore_desktop(const std::string& path) {
    int opened = 0;
    // Each record is a copy because the title may be changed before the restorer sees it. A record
    // whose file is gone, or one of ABOOK or DLIST without a path, is skipped and not counted.
    for (desktop_record r : read_desktop_file(path)) {
        if (names_a_file(r.class_name)) {
            std::string file = desktop_file_path(desktop_data_path(r), identity().home_dir);
            // A folder record without a path is the new-mail folder's.
            bool newmail = file.empty() && r.class_name == "FOLDER";
            if (!newmail && (file.empty() || !file_exists(file))) continue;
        }
        if (r.class_name == "FOLDER") r.title = desktop_folder_title(r.title);
        auto it = restorers().find(r.class_name);
        if (it == restorers().end()) continue;
        if (it->second(r) != no_window) ++opened;
    }
    return opened;
}

}  // namespace dm::ui
