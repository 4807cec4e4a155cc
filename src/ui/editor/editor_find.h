// Find and replace in the message editor. FIND ("Find Text") is the
// readers' dialog with the same remembered text and options; RPLC ("Find
// and Replace Text") adds "Re&place with:" (106), "&Replace" (107) and
// "Replace &all" (108). The replacement text is remembered with the rest
// until the program ends.
#pragma once

#include <QDialog>
#include <memory>

#include "compose/editor_text.h"

namespace Ui {
class RPLC;
}

namespace dm::ui {

constexpr int id_replace = 107;
constexpr int id_replace_all = 108;

// What the user asked for in the dialog.
enum class editor_find_request { cancelled, find, replace, replace_all };

class ReplaceDialog : public QDialog {
public:
    explicit ReplaceDialog(QWidget* parent = nullptr);
    ~ReplaceDialog() override;
    editor_find_request request() const { return request_; }

private:
    std::unique_ptr<Ui::RPLC> ui_;
    editor_find_request request_ = editor_find_request::cancelled;
};

// The remembered search as the editor's text operations take it.
find_options remembered_find_options();
// The remembered replacement text.
edit_text& remembered_replacement();

// Runs FIND (replace false) or RPLC over the remembered texts and options;
// cancelled for Cancel or an empty text, which leaves them as they were.
editor_find_request ask_editor_find(bool replace, QWidget* parent = nullptr);

}  // namespace dm::ui
