/*
 * Edits the quick-folder entries of the live settings in place. The constructor copies those
 * entries and the option byte before anything can change them. Choosing a folder writes its entry
 * at once, while the Move and Copy choices and the key option are written by accept. So accept has
 * only those left to store, and reject must put both copies back.
 */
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
#include "ui_QF.h"

namespace dm::ui {

QuickFoldersDialog::QuickFoldersDialog(QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::QF>()),
      saved_(settings().quick_folders),
      saved_options_(settings().quick_folder_options) {
    ui_->setupUi(this);
    // Row n holds title, Move, Copy and Set of slot n, in the member order of slot_controls. Slot
    // 2, for example, has controls 103, 113, 123 and 133.
    slots_ = {{{ui_->id_101, ui_->id_111, ui_->id_121, ui_->id_131},
               {ui_->id_102, ui_->id_112, ui_->id_122, ui_->id_132},
               {ui_->id_103, ui_->id_113, ui_->id_123, ui_->id_133},
               {ui_->id_104, ui_->id_114, ui_->id_124, ui_->id_134},
               {ui_->id_105, ui_->id_115, ui_->id_125, ui_->id_135},
               {ui_->id_106, ui_->id_116, ui_->id_126, ui_->id_136}}};
    for (int n = 0; n < quick_folder_slots; ++n) {
        show_slot(n);
        connect(slots_[static_cast<std::size_t>(n)].set, &QPushButton::clicked, this, [this, n] { choose(n); });
    }
    ui_->id_140->setChecked(quick_keys_without_ctrl());
    connect(ui_->id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui::QF type to delete it.
QuickFoldersDialog::~QuickFoldersDialog() = default;

// Falls back from the folder's title to the stored file name, and shows the slot as undefined when
// both are empty.
void QuickFoldersDialog::show_slot(int n) {
    const quick_folder& q = settings().quick_folders[static_cast<std::size_t>(n)];
    std::string title = quick_folder_title(n);
    if (title.empty() && !q.file_name.empty()) title = q.file_name;
    const slot_controls& c = slots_[static_cast<std::size_t>(n)];
    c.title->setText(title.empty() ? QStringLiteral("(Undefined)") : from_ansi(title));
    (q.mode == quick_mode_copy ? c.copy : c.move)->setChecked(true);
}

void QuickFoldersDialog::choose(int n) {
    std::string path = select_folder(this);
    if (path.empty()) return;
    quick_folder& q = settings().quick_folders[static_cast<std::size_t>(n)];
    std::string name(file_name_part(path));
    // A folder of the shared directory is marked so; any other must be one
    // of the home directory, which is where slots are looked up.
    std::string shared = shared_directory("MAI");
    // The second test keeps the mark off for a folder in the home directory, even where the shared
    // directory is the same one.
    q.shared = !shared.empty() && iequals(to_slashes(directory_part(path)) + "/", to_slashes(shared)) &&
               !iequals(to_slashes(directory_part(path)), to_slashes(identity().home_dir));
    q.file_name = name.substr(0, file_name_capacity);
    show_slot(n);
}

void QuickFoldersDialog::accept() {
    for (int n = 0; n < quick_folder_slots; ++n)
        settings().quick_folders[static_cast<std::size_t>(n)].mode =
            slots_[static_cast<std::size_t>(n)].copy->isChecked() ? quick_mode_copy : quick_mode_move;
    bool free_keys = ui_->id_140->isChecked();
    std::uint8_t& o = settings().quick_folder_options;
    // Changes the one bit and leaves the other options in the byte as they were.
    o = static_cast<std::uint8_t>(free_keys ? (o | quick_without_ctrl) : (o & ~quick_without_ctrl));
    QDialog::accept();
}

void QuickFoldersDialog::reject() {
    settings().quick_folders = saved_;
    settings().quick_folder_options = saved_options_;
    QDialog::reject();
}

}  // namespace dm::ui
