/*
 * Edits one rule record through a form, writing most choices back only on OK. The constructor
 * fills the form from the record and connects the signals; picking another action runs
 * action_chosen, which either empties the argument or goes on to choose_argument and the chooser
 * for that action. The record is held by reference, so it must outlive the dialog. The argument is
 * the exception to waiting for OK: choosing one, or picking an action that takes none, changes the
 * record at once.
 */
#include "ui/rules/rule_editor_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "platform/fs.h"
#include "rules/rule_engine.h"
#include "rules/rule_text.h"
#include "startup/resource_file.h"
#include "ui/controls/file_dialog.h"
#include "ui/folders/colour_dialog.h"
#include "ui/folders/folder_commands.h"
#include "ui/kit/ansi_text.h"
#include "ui_ERULE.h"

namespace dm::ui {
namespace {

// The order must match the array of check boxes in the constructor, because filling the form and
// accept both pair the two by index.
constexpr std::uint16_t field_bits[6] = {rule_from, rule_cc, rule_to, rule_subject, rule_reply_to, rule_sender};
// Same order as the scope buttons in the constructor; accept pairs them by index.
constexpr std::uint16_t scope_values[3] = {rule_in_headers, rule_in_body, rule_anywhere};

// String-table prompts of the selectors.
constexpr int str_select_folder = 16;
constexpr int str_select_list = 18;

// The argument the action's chooser gives, with the title to show beside
// it; nullopt when the user cancelled.
struct chosen_argument {
    std::string argument, title;
};

// The title stays empty, which leaves choose_argument to work one out from the argument.
std::optional<chosen_argument> ask_text(QWidget* parent, const char* prompt, const std::string& current) {
    bool ok = false;
    QString text = QInputDialog::getText(parent, QStringLiteral("Edit Rule"), QString::fromLatin1(prompt),
                                         QLineEdit::Normal, from_ansi(current), &ok);
    if (!ok) return std::nullopt;
    return chosen_argument{to_ansi(text), {}};
}

// The present argument is the starting path; the dialog gets the argument limit as its size, and
// the path comes back in the same string.
std::optional<chosen_argument> ask_file(int mode, const std::string& current) {
    std::string path = current;
    if (!file_dialog(path, rule_argument_max + 1, mode)) return std::nullopt;
    return chosen_argument{path, {}};
}

// Runs the chooser that belongs to the action and blocks until it closes. A nullopt result means
// that nothing is to change, while an empty argument is a valid answer.
std::optional<chosen_argument> ask_argument(std::uint16_t action, const std::string& current, QWidget* parent) {
    switch (action) {
        case action_copy:
        case action_move: {
            std::string path, title;
            if (!select_file(selector_type::folder, string_table_text_or(str_select_folder, "Select a folder"), path, title, parent))
                return std::nullopt;
            // The rule keeps only the file name, without its directory; the title is for display
            // and is not stored.
            return chosen_argument{std::string(file_name_part(path)), title};
        }
        case action_forward: return ask_text(parent, "Forward message to", current);
        // Open mode for every file: a save rule replaces its file each time
        // it acts, so there is nothing to ask about overwriting here; a
        // reply's files are typed with their wildcards in the field.
        case action_save:
        case action_append:
        case action_reply_text:
        case action_reply_files: return ask_file(file_mode_open, current);
        case action_add_to_list:
        case action_remove_from_list: {
            std::string path, title;
            if (!select_file(selector_type::distribution_list,
                             string_table_text_or(str_select_list, "Select a distribution list"), path, title, parent))
                return std::nullopt;
            // Not every selected list can be expressed as a rule argument; one that can't beeps
            // and then counts as a cancel.
            auto argument = rule_list_argument(path);
            if (!argument) {
                QApplication::beep();
                return std::nullopt;
            }
            return chosen_argument{*argument, title};
        }
        case action_run: return ask_text(parent, "Enter the command to execute", current);
        case action_colour: {
            char* end = nullptr;
            // Text without leading digits parses as 0, so an empty or foreign argument, like a
            // number outside 0 to colour_count - 1, opens the chooser on colour 0.
            long now = std::strtol(current.c_str(), &end, 10);
            auto colour = choose_colour(now >= 0 && now < colour_count ? static_cast<int>(now) : 0, parent);
            if (!colour) return std::nullopt;
            // Stored as decimal text, the form the strtol above reads back the next time.
            return chosen_argument{std::to_string(*colour), {}};
        }
        default: return chosen_argument{};
    }
}

// Takes the index in the action box, which equals the action number because the constructor adds
// the names in numeric order.
bool takes_argument(int action) {
    return action != action_delete && action != action_print && action != action_expire;
}

}  // namespace

RuleEditorDialog::RuleEditorDialog(rule_record& rule, QWidget* parent)
    : QDialog(parent), rule_(rule), ui_(std::make_unique<Ui::ERULE>()) {
    ui_->setupUi(this);
    QCheckBox* fields[6] = {ui_->field_from, ui_->field_cc,       ui_->field_to,
                            ui_->field_subject, ui_->field_reply_to, ui_->field_sender};
    QRadioButton* scopes[3] = {ui_->scope_headers, ui_->scope_body, ui_->scope_anywhere};
    for (int i = 0; i < 6; ++i) {
        fields_[i] = fields[i];
        // The scope word holds either a set of field bits or one expression scope, and values from
        // rule_in_headers up are the latter. Without the range test, an expression scope could
        // tick boxes through bits it happens to share.
        fields_[i]->setChecked(rule.scope < rule_in_headers && (rule.scope & field_bits[i]));
    }
    // The mode and the scope are two separate choices in one box.
    auto* modes = new QButtonGroup(this);
    modes->addButton(ui_->headers_mode);
    modes->addButton(ui_->expression_mode);
    auto* scope_group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        scopes_[i] = scopes[i];
        scope_group->addButton(scopes_[i]);
    }
    // A header-field rule has no scope of its own and starts on the first, ready for a switch to
    // expression mode.
    int scope_index = rule.scope == rule_in_body ? 1 : rule.scope == rule_anywhere ? 2 : 0;
    scopes_[scope_index]->setChecked(true);

    ui_->trigger->setText(from_ansi(rule.trigger));
    for (std::uint16_t a = 0; a < rule_action_count; ++a) ui_->action->addItem(from_ansi(rule_action_name(a)));
    // An action number beyond the table shows as action 0. Recording the index here also lets
    // action_chosen tell a real change from choosing the same entry again.
    shown_action_ = rule.action < rule_action_count ? rule.action : 0;
    ui_->action->setCurrentIndex(shown_action_);
    ui_->argument->setText(from_ansi(rule.argument));
    ui_->choose_argument->setEnabled(takes_argument(shown_action_));
    // A blank rule shows no folder name yet.
    bool blank = rule == rule_record{};
    show_title(blank ? std::string() : rule_argument_title(rule));

    connect(ui_->id_1, &QPushButton::clicked, this, &RuleEditorDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
    // Help topics come with the help viewer.
    ui_->help->setEnabled(false);
    connect(ui_->headers_mode, &QRadioButton::clicked, this, [this] { set_mode(false); });
    connect(ui_->expression_mode, &QRadioButton::clicked, this, [this] { set_mode(true); });
    // Connected only after the box is filled and set, since both change its index and would
    // otherwise open a chooser while the dialog is being built.
    connect(ui_->action, &QComboBox::currentIndexChanged, this, [this] { action_chosen(); });
    connect(ui_->choose_argument, &QToolButton::clicked, this, [this] { choose_argument(); });
    // textEdited fires for typing but not for setText, so a title goes away when the user alters
    // the argument by hand and survives when choose_argument fills the field.
    connect(ui_->argument, &QLineEdit::textEdited, this, [this] { show_title({}); });
    set_mode(rule.scope >= rule_in_headers);
}

RuleEditorDialog::~RuleEditorDialog() = default;

QLineEdit* RuleEditorDialog::trigger_edit() const { return ui_->trigger; }
QLineEdit* RuleEditorDialog::argument_edit() const { return ui_->argument; }
QComboBox* RuleEditorDialog::action_list() const { return ui_->action; }
QRadioButton* RuleEditorDialog::expression_button() const { return ui_->expression_mode; }
QLabel* RuleEditorDialog::argument_title() const { return ui_->argument_title; }

// Disabled boxes and buttons keep their checks, so switching the mode back and forth loses
// nothing; accept reads just the side in force. The mode buttons are connected by clicked, which
// setChecked doesn't emit, so this doesn't call itself.
void RuleEditorDialog::set_mode(bool expression) {
    ui_->expression_mode->setChecked(expression);
    ui_->headers_mode->setChecked(!expression);
    for (auto* b : fields_) b->setEnabled(!expression);
    for (auto* b : scopes_) b->setEnabled(expression);
}

void RuleEditorDialog::show_title(const std::string& title) { ui_->argument_title->setText(from_ansi(title)); }

// Index -1 means that no entry is current. The new action is noted before its chooser runs, so it
// stays selected even if the chooser is cancelled.
void RuleEditorDialog::action_chosen() {
    int action = ui_->action->currentIndex();
    if (action < 0 || action == shown_action_) return;
    shown_action_ = action;
    ui_->choose_argument->setEnabled(takes_argument(action));
    if (!takes_argument(action)) {
        ui_->argument->clear();
        // Emptied in the record as well, without waiting for OK.
        rule_.argument.clear();
        show_title({});
        return;
    }
    choose_argument();
}

bool RuleEditorDialog::choose_argument() {
    int action = ui_->action->currentIndex();
    if (action < 0 || !takes_argument(action)) return false;
    auto chosen = ask_argument(static_cast<std::uint16_t>(action), to_ansi(ui_->argument->text()), this);
    if (!chosen) return false;
    // Cut to the record's limit before it is shown, so the field and the record agree.
    std::string argument = chosen->argument.substr(0, rule_argument_max);
    ui_->argument->setText(from_ansi(argument));
    // An argument chosen stays in the record whatever the dialog's end.
    rule_.argument = argument;
    // rule_ keeps its old action until OK, so the title is worked out on a copy carrying the
    // action now shown.
    rule_record shown = rule_;
    shown.action = static_cast<std::uint16_t>(action);
    // The folder and list selectors bring a title; for the other choosers it comes from the
    // argument.
    show_title(!chosen->title.empty() ? chosen->title : rule_argument_title(shown));
    return true;
}

// Reads the text fields again, because typed changes have not reached the record, and cuts them to
// the record's limits. The record is complete before QDialog::accept ends the dialog.
void RuleEditorDialog::accept() {
    rule_.action = static_cast<std::uint16_t>(ui_->action->currentIndex());
    rule_.trigger = to_ansi(ui_->trigger->text()).substr(0, rule_trigger_max);
    rule_.argument = to_ansi(ui_->argument->text()).substr(0, rule_argument_max);
    std::uint16_t scope = 0;
    if (ui_->expression_mode->isChecked()) {
        for (int i = 0; i < 3; ++i)
            if (scopes_[i]->isChecked()) scope = scope_values[i];
    } else {
        // Field bits add up: From and Subject ticked give rule_from | rule_subject, and no box
        // ticked gives 0.
        for (int i = 0; i < 6; ++i)
            if (fields_[i]->isChecked()) scope |= field_bits[i];
    }
    rule_.scope = scope;
    QDialog::accept();
}

}  // namespace dm::ui
