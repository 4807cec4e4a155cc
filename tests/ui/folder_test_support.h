// What the folder, folder manager, selector and quick-folder window tests
// share: a home and a new-mail directory of their own, a host that records
// boxes and passes the store's notifications on to the windows, and a
// writer of folder files with chosen summaries.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QtTest>
#include <array>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/summary.h"
#include "temp_dir.h"
#include "ui/folders/folder_commands.h"
#include "ui/folders/folder_list_view.h"
#include "ui/folders/selector_dialog.h"
#include "ui/kit/window.h"
#include "ui_test_support.h"

namespace dm::test {

// Records like recording_host and tells the windows what the store said.
class window_host : public recording_host {
public:
    void notify(host_notice what, std::string_view arg) override {
        recording_host::notify(what, arg);
        ui::deliver_folder_notice(what, arg);
    }
    bool saw_error(int n) const { return saw("error", n); }
};

// One message of a hand-made folder: its summary fields and its text.
struct stored_message {
    std::string sender, subject;
    std::int32_t date = 0;
    std::uint32_t flags = 0x80;  // read
    std::uint8_t colour = 0;
    std::string body = "Body text.\n";
    std::string date_text = " 3 Feb 26 10:00";
};

inline std::string message_text_of(const stored_message& m) {
    return "From: " + m.sender + "\nSubject: " + m.subject + "\nDate: Tue, 3 Feb 2026 10:00:00 +0100\n\n" + m.body;
}

// A folder written byte by byte as the program stores one: the 128-byte
// header, each message followed by 0x1A, one 118-byte summary per message.
inline std::string write_folder(const std::string& dir, const std::string& name, const std::string& title,
                                const std::vector<stored_message>& messages) {
    std::string dmm = path_join(dir, name);
    folder_header h;
    h.title = title;
    for (const auto& m : messages)
        if (!(m.flags & flag_read)) ++h.unread;
    std::array<std::uint8_t, folder_header_size> head{};
    encode(h, head);
    std::string text(reinterpret_cast<const char*>(head.data()), head.size());
    std::string index;
    int n = 0;
    for (const auto& m : messages) {
        message_summary s;
        s.flags = m.flags;
        s.offset = static_cast<std::uint32_t>(text.size());
        s.index = static_cast<std::uint16_t>(n);
        s.file_name.assign("M" + std::to_string(n) + ".CNR");
        s.sender.assign(m.sender);
        s.subject.assign(m.subject);
        s.date_text.assign(m.date_text);
        s.date_value = m.date;
        s.colour = m.colour;
        std::string t = message_text_of(m);
        s.size = static_cast<std::uint32_t>(t.size() + 1);
        text += t;
        text += '\x1a';
        std::array<std::uint8_t, summary_size> rec{};
        encode(s, rec);
        index.append(reinterpret_cast<const char*>(rec.data()), rec.size());
        ++n;
    }
    test::require(write_file_atomic(dmm, text), "write_file_atomic");
    test::require(write_file_atomic(index_path_of(dmm), index), "write_file_atomic");
    return dmm;
}

// A mailbox of the test's own: home and new-mail directories, settings
// at their loaded defaults for folders, the program's resource file.
class mailbox {
public:
    mailbox() {
        home = dir.file("home");
        newmail = dir.file("newmail");
        QVERIFY(make_directories(home));
        QVERIFY(make_directories(newmail));
        identity().home_dir = home;
        identity().newmail_dir = newmail;
        identity().mhs_flags = 0;
        // The profile (WIN.INI) of the test's own, never the user's.
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        settings() = settings_record{};
        settings().copy_self_folder = "COPYSELF";
        program().program_dir = program_dir();
        open_program_resources();
    }
    ~mailbox() {
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            // Popups (a completer's list) belong to their owner, which
            // deletes them.
            if (!w->parentWidget() && w->windowType() != Qt::Popup) windows.emplace_back(w);
        for (auto& w : windows) delete w.data();
        for (int n = 1; n <= max_open_folders; ++n) release_folder(n);
        identity().home_dir.clear();
        identity().newmail_dir.clear();
    }
    std::string file(const std::string& name) const { return path_join(home, name); }
    std::string bytes(const std::string& name) const { return read_file(file(name)).value_or(""); }

    temp_dir dir;
    std::string home, newmail;
    window_host host;
};

// The texts of the lines a list shows, top to bottom.
inline QStringList line_texts(QAbstractItemView* v) {
    QStringList out;
    for (int r = 0; r < v->model()->rowCount(); ++r) out << v->model()->index(r, 0).data().toString();
    return out;
}

// The subject column of each line of a folder window's list.
inline QStringList subjects(QAbstractItemView* v) {
    QStringList out;
    for (const QString& t : line_texts(v)) out << t.section(QChar('\t'), 1, 1);
    return out;
}

// Clicks a message box's button of this role.
inline void press(QDialog* d, QMessageBox::StandardButton b) {
    if (auto* box = qobject_cast<QMessageBox*>(d))
        if (QAbstractButton* button = box->button(b)) button->click();
}

// Chooses the selector's line with this title and presses Open.
inline void pick_in_selector(QDialog* d, const QString& title) {
    auto* s = qobject_cast<ui::SelectorDialog*>(d);
    if (!s) return;
    QListView* list = s->list();
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, 0).data().toString() == title) list->setCurrentIndex(list->model()->index(r, 0));
    click(d, 1);
}

}  // namespace dm::test
