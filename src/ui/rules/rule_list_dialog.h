// RULES, "Filtering Rules": the rules of one rule file in a multi-selection
// list (columns Fields, Contents, Action; "(End of List)" last). Add, Edit
// (or a double click), Delete, the two arrows that move the first selected
// rule, Save (writes the file and closes) and Cancel.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "rules/rule_record.h"

class QTreeWidget;
namespace Ui {
class RULES;
}

namespace dm::ui {

class RuleListDialog : public QDialog {
public:
    RuleListDialog(const std::string& path, const std::string& caption, QWidget* parent = nullptr);
    ~RuleListDialog() override;

    const std::vector<rule_record>& rules() const { return rules_; }
    QTreeWidget* list() const { return list_; }

    void add_rule();
    void edit_rules();
    void delete_rules();
    void move_rule(int step);
    bool save();

private:
    void refill(int select_row);
    std::vector<int> selected_rows() const;

    std::string path_;
    std::vector<rule_record> rules_;  // ends with the end-of-list marker
    std::unique_ptr<Ui::RULES> ui_;
    QTreeWidget* list_ = nullptr;
};

// Runs RULES on the file, with the caption when given.
void edit_rule_set(const std::string& path, const std::string& caption);

// The main window's rule commands (110, 112, 113, 115): edits the rule
// file of the command. False for any other command.
bool run_rule_command(int id);
constexpr int rule_commands[] = {110, 112, 113, 115};

}  // namespace dm::ui
