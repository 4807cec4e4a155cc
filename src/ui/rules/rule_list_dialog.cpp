/*
 * Shows a rule file as a list and lets the user add, edit, delete and reorder its rules. The
 * dialog works on rules loaded into memory, and the file is written only by the save button, so
 * cancelling drops the changes. Row numbers double as indexes into the rules, which is why each
 * change ends in refill. The end-of-list record is shown as a row too, but editing, deleting and
 * moving leave it alone. The functions at the end open the dialog for the rule set a menu command
 * stands for.
 */
#include "ui/rules/rule_list_dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include "rules/rule_entry.h"
#include "rules/rule_file.h"
#include "rules/rule_text.h"
#include "startup/resource_file.h"
#include "ui/folders/folder_commands.h"
#include "platform/host.h"
#include "ui/kit/commands.h"
#include "ui/kit/message_box.h"
#include "ui/kit/fonts.h"
#include "ui/rules/rule_editor_dialog.h"
#include "ui_RULES.h"

namespace dm::ui {
namespace {

// Resource item: the font of the rule list.
constexpr int font_rule_list = 32;

// Maps each byte to one character by Latin-1; the length is passed, so a zero byte doesn't end the
// text.
QString latin(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

}  // namespace

RuleListDialog::RuleListDialog(const std::string& path, const std::string& caption, QWidget* parent)
    : QDialog(parent), path_(path), rules_(load_rules(path).rules), ui_(std::make_unique<Ui::RULES>()) {
    ui_->setupUi(this);
    list_ = ui_->rule_list;
    if (!caption.empty()) setWindowTitle(latin(caption));
    // The columns' places: Fields 2-82, Contents 87-247, Action the rest.
    list_->header()->resizeSection(0, 85);
    list_->header()->resizeSection(1, 165);
    if (auto font = resource_font(font_rule_list)) list_->setFont(*font);
    connect(ui_->add_button, &QPushButton::clicked, this, [this] { add_rule(); });
    connect(ui_->edit_button, &QPushButton::clicked, this, [this] { edit_rules(); });
    connect(ui_->delete_button, &QPushButton::clicked, this, [this] { delete_rules(); });
    connect(ui_->up_button, &QToolButton::clicked, this, [this] { move_rule(-1); });
    connect(ui_->down_button, &QToolButton::clicked, this, [this] { move_rule(1); });
    connect(ui_->save_button, &QPushButton::clicked, this, [this] {
        // A failed save leaves the dialog open with the changes still in it.
        if (save()) accept();
    });
    connect(ui_->cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { edit_rules(); });
    refill(0);
}

RuleListDialog::~RuleListDialog() = default;

// Rebuilds the rows from the rules, one per record. Clearing the list loses the selection, so
// callers read selected_rows first and pass the row to select; a row out of range selects nothing.
void RuleListDialog::refill(int select_row) {
    list_->clear();
    for (const auto& r : rules_) {
        auto* item = new QTreeWidgetItem(list_);
        if (r.is_end_of_list()) {
            item->setFirstColumnSpanned(true);
            item->setText(0, latin(string_table_text_or(string_end_of_list, "(End of List)")));
            item->setTextAlignment(0, Qt::AlignHCenter);
            continue;
        }
        item->setText(0, latin(rule_fields_text(r)));
        item->setText(1, latin(r.trigger));
        item->setText(2, latin(rule_action_name(r.action)));
    }
    if (select_row >= 0 && select_row < list_->topLevelItemCount())
        list_->topLevelItem(select_row)->setSelected(true);
}

// Rows come in ascending order: callers take the front as the topmost, and delete_rules relies on
// the order when it walks backwards.
std::vector<int> RuleListDialog::selected_rows() const {
    std::vector<int> rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

void RuleListDialog::add_rule() {
    rule_record r;
    RuleEditorDialog d(r, this);
    if (d.exec() != QDialog::Accepted) return;
    auto rows = selected_rows();
    // The new rule goes before the topmost selected row, or before the closing record when nothing
    // is selected. With three rules and that record the size is 4, so the rule enters at index 3
    // and the record moves to 4. This needs the list to end with its closing record.
    int at = rows.empty() ? static_cast<int>(rules_.size()) - 1 : rows.front();
    rules_.insert(rules_.begin() + at, r);
    refill(at);
}

void RuleListDialog::edit_rules() {
    // Editors open one after another for the selected rows. The row list is taken once, and
    // editing never changes the number of rules, so the indexes stay valid.
    for (int row : selected_rows()) {
        if (rules_[row].is_end_of_list()) continue;
        // The editor writes straight into the record it is given, so it gets a copy, and a cancel
        // can be told from an OK.
        rule_record copy = rules_[row];
        RuleEditorDialog d(copy, this);
        if (d.exec() == QDialog::Accepted)
            rules_[row] = copy;
        else
            rules_[row].argument = copy.argument;  // an argument already chosen stays
    }
    auto rows = selected_rows();
    refill(rows.empty() ? 0 : rows.front());
}

void RuleListDialog::delete_rules() {
    auto rows = selected_rows();
    // Erasing from the bottom keeps the remaining indexes right: with rows 1 and 3 selected,
    // removing 3 first leaves row 1 where it was.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (!rules_[*it].is_end_of_list()) rules_.erase(rules_.begin() + *it);
    // Selects what moved into the topmost deleted place, limited to the last row. Deleting row 2
    // of four rows leaves three, and min(2, 2) selects row 2.
    refill(rows.empty() ? 0 : std::min<int>(rows.front(), static_cast<int>(rules_.size()) - 1));
}

// Moves only the topmost selected rule, by a step of -1 or 1, swapping it with its neighbour.
void RuleListDialog::move_rule(int step) {
    auto rows = selected_rows();
    if (rows.empty() || rules_[rows.front()].is_end_of_list()) return;
    int from = rows.front(), to = from + step;
    // The test for a negative row must come first, as it guards the index. Upwards the closing
    // record is the bound: from is not that record, so a row below it exists.
    if (to < 0 || rules_[to].is_end_of_list()) {
        QApplication::beep();
        return;
    }
    std::swap(rules_[from], rules_[to]);
    refill(to);
}

// Gives false, after reporting the error, only when the write failed and the path is a plain rule
// file.
bool RuleListDialog::save() {
    if (!save_rules(rules_, path_) && is_plain_rule_file(path_)) {
        current_host().error(179, path_);  // the file could not be created
        return false;
    }
    return true;
}

// Runs modally and returns once the dialog is closed, whether the rules were saved or not.
void edit_rule_set(const std::string& path, const std::string& caption) {
    RuleListDialog d(path, caption, dialog_owner());
    d.exec();
}

// Returns whether the id was one of the rule commands, not whether anything was edited.
bool run_rule_command(int id) {
    switch (id) {
        case cmd_rules_folder_opened:
            edit_rule_set(new_mail_rules_path(), string_table_text_or(string_new_mail_rules, "Rules for new mail"));
            return true;
        case cmd_rules_folder_closed:
            edit_rule_set(closing_rules_path(), string_table_text_or(string_new_mail_rules, "Rules for new mail"));
            return true;
        case cmd_copy_self_rules:
            edit_rule_set(copy_self_rules_path(), string_table_text_or(string_copy_self_rules, "Rules for copies-to-self"));
            return true;
        // The chosen set's title becomes the window caption; cancelling the selector still counts
        // as handled.
        case cmd_general_rules: {
            std::string path, title;
            if (select_file(selector_type::rule_set, string_table_text_or(string_select_rule_set, "Select a filtering rule set"),
                            path, title, nullptr))
                edit_rule_set(path, title);
            return true;
        }
        default: return false;
    }
}

}  // namespace dm::ui
