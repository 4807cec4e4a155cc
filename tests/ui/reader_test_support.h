// What the reader window tests share: a home and a new-mail directory of
// their own holding fixture messages of tests/fixtures/readers, the
// new-mail folder shown in a real folder window, and small helpers to
// reach the readers that open.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "mime/charset.h"
#include "platform/fs.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/folder_table.h"
#include "store/message_ops.h"
#include "temp_dir.h"
#include "ui/folders/folder_window.h"
#include "ui/kit/messages.h"
#include "ui/readers/reader_open.h"
#include "ui/readers/reader_window.h"
#include "ui/kit/window.h"
#include "ui_test_support.h"

namespace dm::test {

// A mailbox of its own: messages are delivered as new mail and shown in
// the new-mail folder's window.
class reader_mailbox {
public:
    reader_mailbox() {
        identity().user_name = "BOB";
        identity().home_dir = dirs.file("home");
        identity().newmail_dir = dirs.file("newmail");
        QVERIFY(make_directories(identity().home_dir));
        QVERIFY(make_directories(identity().newmail_dir));
        settings() = settings_record{};
        QVERIFY(ensure_main_folder());
    }
    ~reader_mailbox() {
        close_readers();
        delete folder_window;
        close_all_folders();
    }

    // Copies fixture readers/<fixture> into the new-mail directory.
    void deliver(const std::string& name, const std::string& fixture_name) {
        auto bytes = read_file(fixture("readers/" + fixture_name));
        QVERIFY2(bytes.has_value(), fixture_name.c_str());
        dirs.write("newmail/" + name, *bytes);
    }

    // Opens the new-mail folder's window over what was delivered.
    void open_folder_window() {
        folder_window = new ui::FolderWindow(std::string());
        folder_window->show();
        QVERIFY(folder_window->folder() > 0);
    }
    int folder() const { return folder_window ? folder_window->folder() : 0; }
    std::vector<message_summary>& list() { return *folder_window_list(folder()); }
    // The list entry of the message stored as file `name`.
    int row_of(const std::string& name) {
        auto& l = list();
        for (std::size_t i = 0; i < l.size(); ++i)
            if (l[i].file_name.view() == name) return static_cast<int>(i);
        return -1;
    }
    message_summary& entry(const std::string& name) {
        int row = row_of(name);
        if (row < 0) qFatal("no entry %s", name.c_str());
        return list()[static_cast<std::size_t>(row)];
    }

    ui::ReaderWindow* open(const std::string& name) {
        ui::handle h = ui::reader_open(entry(name), folder());
        return ui::reader_of(h);
    }

    static std::vector<ui::ReaderWindow*> readers() {
        std::vector<ui::ReaderWindow*> out;
        for (ui::handle h : ui::windows_of_class("READER"))
            if (auto* r = ui::reader_of(h)) out.push_back(r);
        return out;
    }
    static void close_readers() {
        for (auto* r : readers()) r->close_reader();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    temp_dir dirs;
    recording_host host;
    ui::FolderWindow* folder_window = nullptr;
};

// Runs the program's resource file and character files.
inline bool use_program_files() {
    program().program_dir = program_dir();
    reset_charset_files();
    return open_program_resources();
}

inline std::vector<std::string> line_texts(const ui::ReaderWindow* r) {
    std::vector<std::string> out;
    for (const auto& l : r->lines()) out.push_back(l.text);
    return out;
}

inline bool shows_line(const ui::ReaderWindow* r, const std::string& text) {
    for (const auto& l : r->lines())
        if (l.text == text) return true;
    return false;
}

inline bool button_enabled(const ui::ReaderWindow* r, int id) {
    auto* b = r->button(id);
    return b && b->isEnabled();
}

// Answers the program's file dialog with a path, typed into its name
// field, and OK.
inline void answer_file_dialog(DialogWatcher& w, const std::string& path) {
    w.then([path](QDialog* d) {
        type_into(d, 101, QString::fromStdString(path));
        click(d, 1);
    });
}

}  // namespace dm::test
