/*
 * Writes selected messages to text files and counts those written. A single message needs only a
 * file name; for several, the dialog's choice decides whether they share a file, get a name each
 * from the user or get derived names. Each message passes through extract_one, which first tries
 * to create the file and then lets the store write it. The first failure or a cancelled name ends
 * the run, and messages already written stay counted.
 */
#include "ui/folders/extract_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "store/message_ops.h"
#include "ui/kit/ansi_text.h"
#include "ui/controls/file_dialog.h"
#include "ui_EXTRACT.h"

namespace dm::ui {
namespace {

constexpr int msg_file_not_created = 179;
constexpr std::string_view end_marker = "\r\n-- End --\r\n";
constexpr std::size_t path_room = 260;

// Opens (creating) the file the way the extract will write it, so that a
// file that cannot be created is reported before anything is read.
bool can_create(const std::string& path, bool append) {
    // There is no O_TRUNC, so this test leaves the contents of an existing file alone. The
    // descriptor is a temporary and is closed again before the message is extracted.
    if (!open_fd(path, O_WRONLY | O_CREAT | (append ? O_APPEND : 0), 0600)) {
        current_host().error(msg_file_not_created, path);
        return false;
    }
    return true;
}

bool append_text(const std::string& path, std::string_view text) {
    // No O_CREAT here: the file must already exist from the extract before it.
    unique_fd fd = open_fd(path, O_WRONLY | O_APPEND);
    if (!fd) return false;
    bool ok = write_all(fd.get(), text.data(), text.size());
    // close() comes first so that it runs even after a failed write; an error reported only on
    // closing also counts as failure.
    return fd.close() && ok;
}

bool extract_one(const message_summary& s, int folder, const std::string& path, bool append) {
    if (!can_create(path, append)) return false;
    return extract_message(s, folder, path, append);
}

}  // namespace

ExtractDialog::ExtractDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::EXTRACT>()) {
    ui_->setupUi(this);
    connect(ui_->id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

ExtractDialog::~ExtractDialog() = default;

extract_choice ExtractDialog::choice() const {
    extract_choice c;
    // With neither button ticked, the mode stays at its default, single_file.
    if (ui_->id_102->isChecked()) c.mode = extract_mode::ask_each;
    if (ui_->id_103->isChecked()) c.mode = extract_mode::unique_names;
    c.append = ui_->id_104->isChecked();
    return c;
}

std::string ask_save_file_name(const std::string& suggested) {
    std::string path = local_file_name(suggested);
    if (!file_dialog(path, path_room, file_mode_save)) return {};
    return path;
}

int extract_messages(QWidget* parent, const std::vector<const message_summary*>& messages, int folder) {
    if (messages.empty()) return 0;
    if (messages.size() == 1) {
        std::string path = ask_save_file_name("MSG.TXT");
        // Append is not offered for a single message. An empty path, from Cancel, counts as 0
        // written.
        return !path.empty() && extract_one(*messages[0], folder, path, false) ? 1 : 0;
    }
    ExtractDialog d(parent);
    if (d.exec() != QDialog::Accepted) return 0;
    const extract_choice c = d.choice();
    int written = 0;
    switch (c.mode) {
        case extract_mode::single_file: {
            std::string path = ask_save_file_name("MSG.TXT");
            if (path.empty()) return 0;
            for (std::size_t i = 0; i < messages.size(); ++i) {
                // The Append box governs only the first message; the later ones must append, since
                // they share the file with those before them.
                bool append = c.append || i > 0;
                if (!extract_one(*messages[i], folder, path, append)) break;
                // The message is counted only once its end marker is written too.
                if (!append_text(path, end_marker)) {
                    current_host().error(msg_file_not_created, path);
                    break;
                }
                ++written;
            }
            break;
        }
        case extract_mode::ask_each: {
            std::string suggested = "MSG.TXT";
            for (const message_summary* s : messages) {
                std::string path = ask_save_file_name(suggested);
                // Cancel stops the remaining messages as well, not just this one.
                if (path.empty()) break;
                if (!extract_one(*s, folder, path, c.append)) break;
                ++written;
                // The next name is derived from the one the user really chose, and is offered
                // without its directory.
                suggested = std::string(file_name_part(next_extract_name(path)));
            }
            break;
        }
        case extract_mode::unique_names: {
            std::string path = ask_save_file_name("MSG.TXT");
            if (path.empty()) return 0;
            for (std::size_t i = 0; i < messages.size(); ++i) {
                if (i > 0) {
                    // Further names pass over files that exist, unless
                    // their data is to be appended to.
                    int tries = 0;
                    do path = next_extract_name(path);
                    while (!c.append && file_exists(path) && ++tries < 1000);
                }
                if (!extract_one(*messages[i], folder, path, c.append)) break;
                ++written;
            }
            break;
        }
    }
    return written;
}

}  // namespace dm::ui
