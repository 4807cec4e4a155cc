#include "ui/rules/rule_editor_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "rules/rule_text.h"

namespace dm::ui {
namespace {

constexpr std::uint16_t field_bits[6] = {rule_from, rule_cc, rule_to, rule_subject, rule_reply_to, rule_sender};
const char* const field_labels[6] = {"&From:", "&CC:", "&To:", "&Subject:", "&Reply-to:", "S&ender:"};
constexpr std::uint16_t scope_values[3] = {rule_in_headers, rule_in_body, rule_anywhere};
const char* const scope_labels[3] = {"In &message headers only", "In message &body only", "Any&where in message"};

}  // namespace

RuleEditorDialog::RuleEditorDialog(rule_record& rule, QWidget* parent) : QDialog(parent), rule_(rule) {
    setWindowTitle(QStringLiteral("Edit Rule"));
    setObjectName(QStringLiteral("ERULE"));
    auto* top = new QVBoxLayout(this);
    auto* look = new QGroupBox(QStringLiteral("Look for"), this);
    auto* grid = new QHBoxLayout(look);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    in_headers_ = new QRadioButton(QStringLiteral("In these &headers"), look);
    as_expression_ = new QRadioButton(QStringLiteral("As an e&xpression"), look);
    left->addWidget(in_headers_);
    for (int i = 0; i < 6; ++i) {
        fields_[i] = new QCheckBox(QString::fromLatin1(field_labels[i]), look);
        fields_[i]->setChecked(rule.scope < rule_in_headers && (rule.scope & field_bits[i]));
        left->addWidget(fields_[i]);
    }
    right->addWidget(as_expression_);
    for (int i = 0; i < 3; ++i) {
        scopes_[i] = new QRadioButton(QString::fromLatin1(scope_labels[i]), look);
        right->addWidget(scopes_[i]);
    }
    right->addStretch();
    // The mode and the scope are two separate choices in one box.
    auto* modes = new QButtonGroup(this);
    modes->addButton(in_headers_);
    modes->addButton(as_expression_);
    auto* scopes = new QButtonGroup(this);
    for (auto* b : scopes_) scopes->addButton(b);
    grid->addLayout(left);
    grid->addLayout(right);
    top->addWidget(look);
    int scope_index = rule.scope == rule_in_body ? 1 : rule.scope == rule_anywhere ? 2 : 0;
    scopes_[scope_index]->setChecked(true);

    auto* form = new QFormLayout;
    trigger_ = new QLineEdit(QString::fromLatin1(rule.trigger.c_str()), this);
    trigger_->setMaxLength(static_cast<int>(rule_trigger_max));
    form->addRow(QStringLiteral("&Text:"), trigger_);
    action_ = new QComboBox(this);
    for (std::uint16_t a = 0; a < rule_action_count; ++a)
        action_->addItem(QString::fromLatin1(rule_action_name(a).c_str()));
    action_->setCurrentIndex(rule.action < rule_action_count ? rule.action : 0);
    form->addRow(QStringLiteral("&Action to take:"), action_);
    argument_ = new QLineEdit(QString::fromLatin1(rule.argument.c_str()), this);
    argument_->setMaxLength(static_cast<int>(rule_argument_max));
    form->addRow(QStringLiteral("To:"), argument_);
    top->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &RuleEditorDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(in_headers_, &QRadioButton::clicked, this, [this] { set_mode(false); });
    connect(as_expression_, &QRadioButton::clicked, this, [this] { set_mode(true); });
    set_mode(rule.scope >= rule_in_headers);
}

void RuleEditorDialog::set_mode(bool expression) {
    as_expression_->setChecked(expression);
    in_headers_->setChecked(!expression);
    for (auto* b : fields_) b->setEnabled(!expression);
    for (auto* b : scopes_) b->setEnabled(expression);
}

void RuleEditorDialog::accept() {
    rule_.action = static_cast<std::uint16_t>(action_->currentIndex());
    rule_.trigger = trigger_->text().toLatin1().toStdString().substr(0, rule_trigger_max);
    rule_.argument = argument_->text().toLatin1().toStdString().substr(0, rule_argument_max);
    std::uint16_t scope = 0;
    if (as_expression_->isChecked()) {
        for (int i = 0; i < 3; ++i)
            if (scopes_[i]->isChecked()) scope = scope_values[i];
    } else {
        for (int i = 0; i < 6; ++i)
            if (fields_[i]->isChecked()) scope |= field_bits[i];
    }
    rule_.scope = scope;
    QDialog::accept();
}

}  // namespace dm::ui
