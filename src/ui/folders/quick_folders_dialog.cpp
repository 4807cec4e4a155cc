#include "ui/folders/quick_folders_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "platform/fs.h"
#include "startup/identity.h"
#include "store/quick_folders.h"
#include "store/shared_dirs.h"
#include "ui/kit/ansi_text.h"
#include "ui/folders/folder_commands.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui_QF.h"

namespace dm::ui {

QuickFoldersDialog::QuickFoldersDialog(QWidget* parent)
    : QDialog(parent), saved_(settings().quick_folders), saved_options_(settings().quick_folder_options) {
    Ui::QF form;
    form.setupUi(this);
    for (int n = 0; n < quick_folder_slots; ++n) {
        show_slot(n);
        auto* set = static_cast<QPushButton*>(dialog_item(this, 131 + n));
        connect(set, &QPushButton::clicked, this, [this, n] { choose(n); });
    }
    static_cast<QCheckBox*>(dialog_item(this, 140))->setChecked(quick_keys_without_ctrl());
    connect(static_cast<QPushButton*>(dialog_item(this, id_ok)), &QPushButton::clicked, this, &QDialog::accept);
    connect(static_cast<QPushButton*>(dialog_item(this, id_cancel)), &QPushButton::clicked, this, &QDialog::reject);
}

void QuickFoldersDialog::show_slot(int n) {
    const quick_folder& q = settings().quick_folders[static_cast<std::size_t>(n)];
    std::string title = quick_folder_title(n);
    if (title.empty() && !q.file_name.empty()) title = q.file_name;
    static_cast<QLabel*>(dialog_item(this, 101 + n))
        ->setText(title.empty() ? QStringLiteral("(Undefined)") : from_ansi(title));
    static_cast<QRadioButton*>(dialog_item(this, q.mode == quick_mode_copy ? 121 + n : 111 + n))->setChecked(true);
}

void QuickFoldersDialog::choose(int n) {
    std::string path = select_folder(this);
    if (path.empty()) return;
    quick_folder& q = settings().quick_folders[static_cast<std::size_t>(n)];
    std::string name(file_name_part(path));
    // A folder of the shared directory is marked so; any other must be one
    // of the home directory, which is where slots are looked up.
    std::string shared = shared_directory("MAI");
    q.shared = !shared.empty() && iequals(to_slashes(directory_part(path)) + "/", to_slashes(shared)) &&
               !iequals(to_slashes(directory_part(path)), to_slashes(identity().home_dir));
    q.file_name = name.substr(0, file_name_capacity);
    show_slot(n);
}

void QuickFoldersDialog::accept() {
    for (int n = 0; n < quick_folder_slots; ++n)
        settings().quick_folders[static_cast<std::size_t>(n)].mode =
            static_cast<QRadioButton*>(dialog_item(this, 121 + n))->isChecked() ? quick_mode_copy : quick_mode_move;
    bool free_keys = static_cast<QCheckBox*>(dialog_item(this, 140))->isChecked();
    std::uint8_t& o = settings().quick_folder_options;
    o = static_cast<std::uint8_t>(free_keys ? (o | quick_without_ctrl) : (o & ~quick_without_ctrl));
    QDialog::accept();
}

void QuickFoldersDialog::reject() {
    settings().quick_folders = saved_;
    settings().quick_folder_options = saved_options_;
    QDialog::reject();
}

}  // namespace dm::ui
