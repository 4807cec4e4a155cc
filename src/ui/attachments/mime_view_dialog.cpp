/*
 * Saves, views, edits or opens as text one MIME part of a stored message. The free functions do
 * the work and can be called without the dialog; MimeViewDialog only turns its buttons into
 * commands and calls them. Each operation reads the message text again and resolves the given part
 * against it before decoding, so a stored mime_part serves as a key rather than as a position to
 * trust. Viewers are found through the attachment record that part_attachment builds from the
 * part's name and type.
 */
#include "ui/attachments/mime_view_dialog.h"

#include <algorithm>

#include <unistd.h>

#include <QApplication>
#include <QPushButton>

#include "display/attachment_extract.h"
#include "display/safe_file_name.h"
#include "mime/charset.h"
#include "display/viewer_defs.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "store/message_ops.h"
#include "ui/controls/file_dialog.h"
#include "ui/kit/messages.h"
#include "display/part_lines.h"
#include "ui/readers/reader_open.h"
#include "ui/readers/reader_window.h"
#include "ui_MAT.h"

namespace dm::ui {
namespace {

constexpr int id_mat_save = 151;
constexpr int id_mat_nothing = 152;
constexpr int id_mat_view = 153;
constexpr int id_mat_save_edit = 155;
constexpr int id_mat_open = 156;
constexpr std::size_t path_room = 260;

// Decodes the part's body by its transfer encoding into the open file fd.
bool decode_into(const message_summary& s, int folder, const mime_part& part, int fd) {
    // The steps run in order and stop at the first failure: read the text, find the part in it as
    // fresh, then decode fresh. Bytes may already be in fd when decoding fails, so the caller must
    // discard the file.
    auto text = message_text(s, folder);
    mime_part fresh;
    return text && resolve_part(*text, part, fresh) && decode_part_body(*text, fresh, fd);
}

std::optional<std::string> choose_target(const mime_part& part) {
    // The name comes from the message, so it is cleaned before it is proposed as a local file
    // name.
    std::string path = local_file_name(safe_file_name(part_attachment(part).name));
    if (!file_dialog(path, path_room, file_mode_save)) return std::nullopt;
    return path;
}

}  // namespace

attachment_record part_attachment(const mime_part& part) {
    attachment_record a;
    // The long file name is preferred; the plain one is used only when the long one is empty.
    std::string name = part.long_file_name.empty() ? part.file_name : part.long_file_name;
    if (name.empty()) {
        std::string ext;
        // Types are compared without regard to case: "IMAGE/JPEG" without a name becomes
        // "UNTITLED.JPG". A type not listed leaves ext empty and gives "UNTITLED."
        if (iequals(part.type_name, "image") && iequals(part.subtype_name, "gif")) ext = "GIF";
        else if (iequals(part.type_name, "image") && iequals(part.subtype_name, "jpeg")) ext = "JPG";
        else if (iequals(part.type_name, "video") && iequals(part.subtype_name, "mpeg")) ext = "MPG";
        name = "UNTITLED." + ext;
    }
    // The record's name field is cut between characters of a UTF-8 name.
    std::size_t keep = std::min(name.size(), attach_name_width - 1);
    if (is_multibyte_utf8(name)) {
        keep = 0;
        // Steps over whole characters and stops before one that would not fit. With a width of 10
        // and two-byte characters, keep ends at 8, since 8 + 2 exceeds 9. The minimum step of 1
        // keeps the loop moving if no sequence length is reported.
        for (std::size_t n; keep < name.size(); keep += n) {
            n = std::max<std::size_t>(utf8_sequence_at(name, keep), 1);
            if (keep + n > attach_name_width - 1) break;
        }
    }
    a.name = name.substr(0, keep);
    // Only a name is stored here: the data is inside the message, not in a file beside it.
    a.path = a.name;
    a.type_text = part.type_name + "/" + part.subtype_name;
    return a;
}

bool save_part(const message_summary& s, int folder, const mime_part& part, const std::string& path) {
    atomic_file out;
    if (!out.open(path, 0600)) return false;
    // On failure the partial output is dropped by abort; the target gets its content only through
    // commit.
    if (!decode_into(s, folder, part, out.fd())) {
        out.abort();
        return false;
    }
    return out.commit();
}

std::optional<std::string> save_part_as(const message_summary& s, int folder, const mime_part& part,
                                        QWidget*) {
    auto path = choose_target(part);
    // Cancel ends quietly, without the beep and message that a failed save gives.
    if (!path) return std::nullopt;
    if (!save_part(s, folder, part, *path)) {
        current_host().beep();
        current_host().error(msg_cannot_extract, part_attachment(part).name);
        return std::nullopt;
    }
    return path;
}

bool view_part(const message_summary& s, int folder, const mime_part& part) {
    // Without a viewer this answers false before any file is made and without a message.
    auto viewer = find_viewer(part_attachment(part));
    if (!viewer) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    unique_fd fd;
    auto path = create_viewing_file(viewer->extension, fd);
    // Decoding writes through the descriptor that create_viewing_file opened, and is skipped if
    // there is no file.
    bool ok = path && decode_into(s, folder, part, fd.get());
    // The file is closed before the viewer starts, and a failed close counts as a failed decode.
    // close stands first so that it runs in either case.
    ok = fd.close() && ok;
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // No viewer has been started yet, hence -1 for the process.
        if (path) release_viewing_file(*path, -1, false);
        current_host().error(msg_cannot_extract, part_attachment(part).name);
        return false;
    }
    pid_t pid = start_viewer(*viewer, *path);
    // The file goes when a reader closes (or at exit while its viewer runs).
    add_temporary_viewing_file(*path, pid, viewer->desktop);
    // The file was handed over above even if the start failed, so it is still cleaned up later;
    // only the answer differs.
    return pid > 0;
}

bool save_and_edit_part(const message_summary& s, int folder, const mime_part& part, QWidget* parent) {
    // The viewer is looked up first, so the user is not asked for a file when nothing could open
    // it.
    auto viewer = find_viewer(part_attachment(part));
    if (!viewer) return false;
    auto path = save_part_as(s, folder, part, parent);
    if (!path) return false;
    return start_viewer(*viewer, *path) > 0;
}

handle open_part_as_text(const message_summary& s, int folder, const mime_part& part) {
    auto text = message_text(s, folder);
    if (!text) return no_window;
    message_summary copy;
    std::string path;
    mime_part fresh;
    // The copy is made from the part as resolved in the text just read. Failure of either step
    // opens no reader.
    if (!resolve_part(*text, part, fresh) || !make_temporary_copy(s, *text, fresh, copy, path)) return no_window;
    // This setting is shared by readers, so it is on only around this one open. Left on, it would
    // affect readers opened later; a return added between the two calls would have to reset it.
    reader_set_open_as_plain_text(true);
    handle h = open_temporary_copy(copy, path);
    reader_set_open_as_plain_text(false);
    return h;
}

MimeViewDialog::MimeViewDialog(const message_summary& s, int folder, const mime_part& part, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::MAT>()), summary_(s), folder_(folder), part_(part) {
    ui_->setupUi(this);
    // Registered before the buttons are connected, as their handlers send to handle_.
    handle_ = register_window(this, "MAT", [this](handle h, unsigned msg, wparam w, lparam l) {
        return mime_view_proc(h, msg, w, l);
    });
    // The buttons reach mime_view_proc as the commands of their numbers.
    const std::pair<QPushButton*, int> commands[] = {{ui_->id_151, id_mat_save},
                                                     {ui_->id_152, id_mat_nothing},
                                                     {ui_->id_153, id_mat_view},
                                                     {ui_->id_155, id_mat_save_edit},
                                                     {ui_->id_156, id_mat_open}};
    for (auto [b, id] : commands)
        connect(b, &QPushButton::clicked, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    // The part is fixed for the dialog's life, so the two viewer buttons are set once here.
    bool viewer = viewer_find(part_attachment(part_), nullptr, nullptr);
    ui_->id_153->setEnabled(viewer);
    ui_->id_155->setEnabled(viewer);
}

// Defined here, where ui_MAT.h makes Ui::MAT complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
MimeViewDialog::~MimeViewDialog() = default;

long MimeViewDialog::mime_view_proc(handle, unsigned msg, wparam w, lparam) {
    if (msg != msg_command) return 0;
    switch (static_cast<int>(w)) {
        case id_mat_save:
            // The dialog closes only after success. After Cancel or a failure it stays open, so
            // another choice can be made.
            if (save_part_as(summary_, folder_, part_, this)) accept();
            return 1;
        case id_mat_view:
            if (view_part(summary_, folder_, part_)) accept();
            return 1;
        case id_mat_save_edit:
            if (save_and_edit_part(summary_, folder_, part_, this)) accept();
            return 1;
        case id_mat_open:
            open_part_as_text(summary_, folder_, part_);
            // Unlike the other actions, Open closes the dialog even when no reader could be
            // opened.
            accept();
            return 1;
        case id_mat_nothing:
        case id_cancel:
            reject();
            return 1;
    }
    return 0;
}

}  // namespace dm::ui
