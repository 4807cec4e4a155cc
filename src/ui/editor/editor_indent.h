// The IDT dialog ("Indent Options") of "Indent paragraph...": the number
// of spaces (101, 4 to begin with) and the kind of indent (102 left only,
// 103 left and right, 104 hanging left, 105 hanging left and right). OK
// with a number that is not at least 1 and at most a third of the message
// width sounds the warning beep and keeps the dialog.
#pragma once

#include <QDialog>
#include <memory>

#include "compose/editor_text.h"

namespace Ui {
class IDT;
}

namespace dm::ui {

constexpr int default_indent = 4;

class IndentDialog : public QDialog {
public:
    IndentDialog(int width, QWidget* parent = nullptr);
    ~IndentDialog() override;
    int spaces() const;
    indent_kind kind() const;

private:
    std::unique_ptr<Ui::IDT> ui_;
    int width_;
};

}  // namespace dm::ui
