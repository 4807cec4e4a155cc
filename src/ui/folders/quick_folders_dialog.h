// The quick-folders dialog QF (command 197): the six slots with the titles
// of their folders ("(Undefined)" for an empty slot), Move and Copy for
// each, the buttons "Set quick folder #1" ... "#6" that choose a folder
// with the selector, and "Allow activation without pressing Ctrl when in
// folder windows" (settings field 83). OK keeps the choices; Cancel puts
// the previous entries back.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "startup/settings.h"

class QLabel;
class QPushButton;
class QRadioButton;
namespace Ui {
class QF;
}

namespace dm::ui {

class QuickFoldersDialog : public QDialog {
public:
    explicit QuickFoldersDialog(QWidget* parent = nullptr);
    ~QuickFoldersDialog() override;
    // Chooses the folder of slot n (0-5) with the selector.
    void choose(int n);
    void accept() override;
    void reject() override;

private:
    // The controls of one slot.
    struct slot_controls {
        QLabel* title;
        QRadioButton* move;
        QRadioButton* copy;
        QPushButton* set;
    };

    void show_slot(int n);

    std::unique_ptr<Ui::QF> ui_;
    std::array<slot_controls, quick_folder_slots> slots_{};

    std::array<quick_folder, quick_folder_slots> saved_;
    std::uint8_t saved_options_;
};

}  // namespace dm::ui
