#include "ui/readers/reader_open.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "display/viewer_defs.h"
#include "mime/oem.h"
#include "parse/summarise.h"
#include "parse/text_source.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/settings.h"
#include "store/message_flags.h"
#include "store/message_ops.h"
#include "store/message_stream.h"
#include "ui/editor/reply_commands.h"
#include "ui/folders/folder_commands.h"
#include "ui/kit/document_windows.h"
#include "ui/kit/messages.h"
#include "display/part_lines.h"
#include "ui/readers/reader_window.h"

namespace dm::ui {

constexpr int msg_message_file_unopened = 990;
namespace {

constexpr int default_width = 640, default_height = 460;

handle create_reader(const message_summary& s, int folder, const std::string& text);

bool& plain_text_flag() {
    static bool on = false;
    return on;
}

void bring_forward(ReaderWindow* r) {
    QWidget* f = r->frame_widget();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(f)) {
        if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
        if (sub->isMinimized()) sub->showNormal();
    } else {
        f->show();
        f->raise();
        f->activateWindow();
    }
}

void oem_field_to_ansi(auto& field) {
    std::string t(field.view());
    oem_to_ansi(t);
    field.assign(t);
}

}  // namespace

void reader_set_open_as_plain_text(bool on) { plain_text_flag() = on; }
bool reader_open_as_plain_text() { return plain_text_flag(); }

bool reader_shows_folder(int folder) {
    for (handle h : windows_of_class("READER"))
        if (send_message(h, msg_reader_shows_folder, static_cast<wparam>(folder))) return true;
    return false;
}

handle reader_open(const message_summary& s, int folder) {
    // 1. A reader that already shows the message comes to the front.
    for (handle h : windows_of_class("READER")) {
        ReaderWindow* r = reader_of(h);
        if (r && r->folder() == folder && same_message(r->summary(), s)) {
            bring_forward(r);
            return h;
        }
    }
    auto text = message_text(s, folder);
    if (!text) return no_window;
    // 2. The message becomes read the moment a reader opens for it. A
    // message in a file of its own keeps its status in that file, whose
    // bytes then move: it is read again.
    message_summary shown = s;
    if (!(shown.flags & flag_read)) {
        mark_shown_read(shown, folder);
        if (!shown.is_folder_entry()) text = message_text(shown, folder);
        if (!text) return no_window;
    }
    // 3. Reader forms have no say yet; 4. the window.
    return create_reader(shown, folder, *text);
}

void mark_shown_read(message_summary& s, int folder) {
    if (s.flags & flag_read) return;
    if (folder != folder_noticeboard) reader_confirm(s, folder);
    update_message_flags(s, folder, flag_read, 0);
}

handle reader_create(const message_summary& s, int folder) {
    auto text = message_text(s, folder);
    if (!text) return no_window;
    return create_reader(s, folder, *text);
}

namespace {

handle create_reader(const message_summary& s, int folder, const std::string& text) {
    bool plain = plain_text_flag();
    plain_text_flag() = false;
    mime_part part;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    reader_mode mode = choose_reader_mode(s, folder, plain, text, &part);
    QApplication::restoreOverrideCursor();

    auto* r = new ReaderWindow(s, folder, mode, std::move(part), text);
    const pair& saved = settings().reader_size;
    QSize size = saved[0] > 0 && saved[1] > 0 ? QSize(saved[0], saved[1]) : QSize(default_width, default_height);
    if (QMdiArea* area = document_area()) {
        add_document_window(area, r, size);
    } else {
        r->setAttribute(Qt::WA_DeleteOnClose);
        r->resize(size);
        r->show();
    }
    r->setFocus();
    return r->window();
}

}  // namespace

namespace {

// Summarises the temporary copy at path (bytes, its text) on top of s and
// registers it as a message; the file goes again when that fails.
bool register_copy(const message_summary& s, const std::string& path, std::string_view bytes,
                   message_summary& copy) {
    // The copy's own header lines say who sent it and what it is about
    // (for an embedded message, its own sender and subject).
    text_source in(bytes);
    message_summary own;
    summarise(in, own);
    copy = s;
    copy.flags = own.flags | (s.flags & flag_mime) | flag_read;
    copy.offset = 0;
    copy.index = 0;
    copy.size = static_cast<std::uint32_t>(bytes.size());
    copy.file_name.assign(file_name_part(path));
    // Summaries in memory hold ANSI texts; the summariser gives the stored
    // (OEM) form.
    if (!own.sender.empty()) {
        copy.sender = own.sender;
        oem_field_to_ansi(copy.sender);
    }
    if (!own.subject.empty()) {
        copy.subject = own.subject;
        oem_field_to_ansi(copy.subject);
    }
    if (!own.date_text.empty()) {
        copy.date_text = own.date_text;
        copy.date_value = own.date_value;
    }
    if (!register_file(path, copy)) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool make_temporary_copy(const message_summary& s, std::string_view message, const mime_part& part,
                         message_summary& copy, std::string& path) {
    const std::string& dir = viewing_directory();
    if (dir.empty()) return false;
    if (!part_to_message_file(message, part, dir, path)) return false;
    auto bytes = read_file(path);
    if (!bytes) {
        ::unlink(path.c_str());
        return false;
    }
    return register_copy(s, path, *bytes, copy);
}

handle open_message_file(const std::string& file) {
    // The file is the user's own choice, but it is read as a regular file
    // only: a FIFO or device would block the program.
    char resolved[PATH_MAX];
    std::optional<std::string> bytes;
    if (::realpath(file.c_str(), resolved)) bytes = read_regular_file(resolved);
    if (!bytes) {
        current_host().error(msg_message_file_unopened, file, std::strerror(errno));
        return no_window;
    }
    const std::string& dir = viewing_directory();
    unique_fd fd;
    auto path = dir.empty() ? std::nullopt : create_unique(dir, ".CNM", fd);
    if (!path || !write_all(fd.get(), bytes->data(), bytes->size()) || !fd.close()) {
        const int e = errno;
        if (path) ::unlink(path->c_str());
        current_host().error(msg_message_file_unopened, file, std::strerror(e));
        return no_window;
    }
    message_summary copy;
    if (!register_copy(message_summary{}, *path, *bytes, copy)) return no_window;
    return open_temporary_copy(copy, *path);
}

void discard_temporary_copy(message_summary& copy, const std::string& path) {
    if (copy.is_registered()) release_file(copy);
    ::unlink(path.c_str());
}

handle open_temporary_copy(const message_summary& copy, const std::string& path) {
    handle h = reader_open(copy, new_mail_directory);
    if (h == no_window) {
        message_summary c = copy;
        discard_temporary_copy(c, path);
        return no_window;
    }
    send_message(h, msg_reader_temporary_copy, 1);
    return h;
}

}  // namespace dm::ui
