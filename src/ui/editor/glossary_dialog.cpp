/*
 * Keeps the glossary dialog and the glossary key in one place. The dialog edits a local list of
 * entries, and its handlers share that list and the index of the entry now in the text control;
 * nothing reaches the glossary file before Save. The key works the same way for both kinds of text
 * control: it looks up the word before the caret, gets back a range and a replacement, and
 * overwrites that range.
 */
#include "ui/editor/glossary_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include "compose/glossary.h"
#include "ui/kit/ansi_text.h"
#include "ui_ABRV.h"
#include "ui_GLS.h"

namespace dm::ui {

namespace {

// Cancel and an abbreviation of blanks alone both give nullopt, so the caller has one case for
// "nothing to add".
std::optional<std::string> ask_abbreviation(QWidget* parent) {
    QDialog d(parent);
    Ui::ABRV form;
    form.setupUi(&d);
    form.id_101->setMaxLength(static_cast<int>(glossary_abbreviation_max));
    QObject::connect(form.id_1, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    std::string name = to_ansi(form.id_101->text().trimmed());
    if (name.empty()) return std::nullopt;
    return name;
}

// The replacement for the word before the caret of text (ANSI); false
// when the key does nothing (after a beep where one is due).
bool expansion_for(const QString& text, int caret, glossary_expansion& e) {
    auto entries = load_glossary();
    if (!entries) {
        QApplication::beep();
        return false;
    }
    // The caret counts characters of the QString but is used as an index into the ANSI text, and
    // the range in e is applied to the control the same way. This relies on to_ansi giving one
    // byte for each character.
    std::string ansi = to_ansi(text);
    switch (expand_abbreviation(*entries, ansi, static_cast<std::size_t>(caret), e)) {
        case expansion_result::expanded: return true;
        case expansion_result::no_word: QApplication::beep(); return false;
        case expansion_result::not_found: return false;
    }
    return false;
}

}  // namespace

void edit_glossary(QWidget* parent) {
    std::vector<glossary_entry> entries = load_glossary().value_or(std::vector<glossary_entry>{});
    // Rows of the list are used directly as indexes into entries, so both must stay in the same
    // order.
    sort_glossary(entries);
    QDialog d(parent);
    Ui::GLS form;
    form.setupUi(&d);
    // Index of the entry whose text is in id_102, or -1 for none.
    int shown = -1;
    // Copies the text control back only after an edit, so an entry that was merely looked at keeps
    // its text as loaded. Text beyond glossary_text_max is cut off.
    auto store_back = [&] {
        if (shown >= 0 && form.id_102->document()->isModified())
            entries[static_cast<std::size_t>(shown)].text =
                to_ansi(form.id_102->toPlainText()).substr(0, glossary_text_max);
    };
    auto fill = [&](int select) {
        form.id_101->clear();
        for (const auto& e : entries) form.id_101->addItem(from_ansi(e.abbreviation));
        shown = -1;
        form.id_101->setCurrentRow(select);
    };
    // The old text must be stored before shown moves to the new row, because store_back writes to
    // entries[shown]. Clearing the modified mark afterwards keeps the freshly loaded text from
    // counting as an edit.
    QObject::connect(form.id_101, &QListWidget::currentRowChanged, &d, [&](int row) {
        store_back();
        shown = row;
        form.id_102->setPlainText(row >= 0 ? from_ansi(entries[static_cast<std::size_t>(row)].text) : QString());
        form.id_102->document()->setModified(false);
        form.id_102->setEnabled(row >= 0);
    });
    QObject::connect(form.id_103, &QPushButton::clicked, &d, [&] {
        auto name = ask_abbreviation(&d);
        if (!name) return;
        // A negative position means the abbreviation is refused: nothing is added, and an entry
        // spelled exactly the same is selected instead.
        int at = glossary_insert_position(entries, *name);
        if (at < 0) {
            QApplication::beep();
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].abbreviation == *name) form.id_101->setCurrentRow(static_cast<int>(i));
            return;
        }
        store_back();
        entries.insert(entries.begin() + at, glossary_entry{*name, {}});
        fill(at);
        form.id_102->setFocus();
    });
    QObject::connect(form.id_104, &QPushButton::clicked, &d, [&] {
        int row = form.id_101->currentRow();
        if (row < 0) return;
        entries.erase(entries.begin() + row);
        // Selects the entry that moved up, or the new last one: deleting row 2 of 3 gives min(2,
        // 1) = 1. Deleting the only entry gives -1, no selection.
        fill(std::min(row, static_cast<int>(entries.size()) - 1));
    });
    QObject::connect(form.id_105, &QPushButton::clicked, form.id_102, &QPlainTextEdit::copy);
    QObject::connect(form.id_106, &QPushButton::clicked, form.id_102, &QPlainTextEdit::paste);
    QObject::connect(form.id_1, &QPushButton::clicked, &d, [&] {
        store_back();
        // When saving fails the dialog stays open with the edits still in entries.
        if (save_glossary(entries)) d.accept();
    });
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    // Enter in the dialog goes into the text, not to a button.
    form.id_1->setAutoDefault(false);
    form.id_2->setAutoDefault(false);
    fill(entries.empty() ? -1 : 0);
    // With no entries the current row is -1 from the start and does not change, so the row handler
    // that would disable the text never runs.
    if (entries.empty()) form.id_102->setEnabled(false);
    d.exec();
}

void expand_abbreviation(QPlainTextEdit* edit) {
    if (!edit) return;
    QTextCursor c = edit->textCursor();
    // The word ends at the caret, within the caret's line.
    QString line = c.block().text();
    int caret = c.positionInBlock();
    glossary_expansion e;
    if (!expansion_for(line, caret, e)) return;
    // The range is relative to the line, while the cursor counts from the start of the document.
    // For a line starting at 100 and a range of 4 to 8, positions 104 to 108 are selected and
    // insertText replaces them.
    const int block = c.block().position();
    c.setPosition(block + static_cast<int>(e.start));
    c.setPosition(block + static_cast<int>(e.end), QTextCursor::KeepAnchor);
    c.insertText(from_ansi(e.replacement));
    edit->setTextCursor(c);
}

void expand_abbreviation(QLineEdit* edit) {
    if (!edit) return;
    glossary_expansion e;
    if (!expansion_for(edit->text(), edit->cursorPosition(), e)) return;
    std::string replacement = e.replacement;
    // A line edit holds a single line, so line breaks in the glossary text become spaces.
    for (char& ch : replacement)
        if (ch == '\n') ch = ' ';
    // setSelection takes a start and a length, not two positions: a range of 4 to 8 becomes (4,
    // 4).
    edit->setSelection(static_cast<int>(e.start), static_cast<int>(e.end - e.start));
    edit->insert(from_ansi(replacement));
}

}  // namespace dm::ui
