// Searching text: the dialog FIND ("Find Text") and the search over a
// reader's display lines.
//
// FIND has "Fi&nd what:" (at most 38 characters, 101), "Match &whole
// words" (102: the text is looked for with a blank before and after it),
// "Match &case" (103) and the direction "&Up" (104) or "&Down" (105, the
// default). Its texts and options are remembered until the program ends,
// for the readers and the message editor alike.
//
// A list of fewer than two lines is not searched. The search starts at the
// selected line nearest the end (the first line when none is selected) and
// checks the lines after it (Down) or before it (Up), never that line
// itself; a line matches when the text occurs in it, exactly with Match
// case, ignoring the case of letters otherwise.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "display/reader_lines.h"

namespace Ui {
class FIND;
}

namespace dm::ui {

constexpr int find_text_length = 38;

struct text_find_options {
    QString text;
    bool whole_words = false;
    bool match_case = false;
    bool down = true;
};

// The remembered text and options (empty text until the first search).
text_find_options& remembered_text_find();

class TextFindDialog : public QDialog {
public:
    explicit TextFindDialog(const text_find_options& start, QWidget* parent = nullptr);
    ~TextFindDialog() override;
    text_find_options options() const;

private:
    std::unique_ptr<Ui::FIND> ui_;
};

// Runs FIND over the remembered options; false for Cancel or an empty
// text (the remembered options then stay as they were).
bool ask_text_find(QWidget* parent = nullptr);

// The row of the first matching line, or -1.
int find_in_lines(const display_lines& lines, const text_find_options& o);

}  // namespace dm::ui
