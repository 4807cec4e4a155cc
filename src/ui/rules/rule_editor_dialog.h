// ERULE, "Edit Rule": one rule record edited in place. Header-field mode
// ("In these headers", the six field check boxes) or expression mode ("As
// an expression", the three scopes); the action from resource list 34;
// the trigger text (38 characters) and the action's argument (49).
//
// Choosing an action asks at once for its argument with the action's own
// chooser: the folder selector (copy, move), the file dialog (save,
// append, the reply's text or files), the list selector (add, remove), a
// text prompt (forward, run a program) or the colour chooser (set
// colour). Cancelling keeps the argument as it was; an argument already
// chosen stays in the record even when the dialog is cancelled. Beside
// the argument the chosen folder's or list's title is shown.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "rules/rule_record.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
namespace Ui {
class ERULE;
}

namespace dm::ui {

class RuleEditorDialog : public QDialog {
public:
    RuleEditorDialog(rule_record& rule, QWidget* parent = nullptr);
    ~RuleEditorDialog() override;

    // OK: the dialog's choices written into the record.
    void accept() override;
    void set_mode(bool expression);
    // Asks for the argument of the action shown (the "..." button does
    // too); false when cancelled or the action takes none.
    bool choose_argument();

    QLineEdit* trigger_edit() const;
    QLineEdit* argument_edit() const;
    QComboBox* action_list() const;
    QRadioButton* expression_button() const;
    QCheckBox* field_box(int i) const { return fields_[i]; }
    QLabel* argument_title() const;

private:
    void action_chosen();
    void show_title(const std::string& title);

    rule_record& rule_;
    std::unique_ptr<Ui::ERULE> ui_;
    QCheckBox* fields_[6] = {};
    QRadioButton* scopes_[3] = {};
    int shown_action_ = -1;
};

}  // namespace dm::ui
