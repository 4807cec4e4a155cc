// ERULE, "Edit Rule": one rule record edited in place. Header-field mode
// ("In these headers", the six field check boxes) or expression mode ("As
// an expression", the three scopes); the action from resource list 34;
// the trigger text (38 characters) and the action's argument (49).
#pragma once

#include <QDialog>

#include "rules/rule_record.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace dm::ui {

class RuleEditorDialog : public QDialog {
public:
    RuleEditorDialog(rule_record& rule, QWidget* parent = nullptr);

    // OK: the dialog's choices written into the record.
    void accept() override;
    void set_mode(bool expression);

    QLineEdit* trigger_edit() const { return trigger_; }
    QLineEdit* argument_edit() const { return argument_; }
    QComboBox* action_list() const { return action_; }
    QRadioButton* expression_button() const { return as_expression_; }
    QCheckBox* field_box(int i) const { return fields_[i]; }

private:
    rule_record& rule_;
    QRadioButton* in_headers_ = nullptr;
    QRadioButton* as_expression_ = nullptr;
    QCheckBox* fields_[6] = {};
    QRadioButton* scopes_[3] = {};
    QComboBox* action_ = nullptr;
    QLineEdit* trigger_ = nullptr;
    QLineEdit* argument_ = nullptr;
};

}  // namespace dm::ui
