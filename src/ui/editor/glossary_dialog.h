// The glossary dialog GLS and the editor's glossary key.
#pragma once

class QPlainTextEdit;
class QLineEdit;
class QWidget;

namespace dm::ui {

// GLS: the entries sorted by abbreviation; Add (ABRV), Delete, Copy,
// Paste, Save (writes GLOSSARY.DM and closes), Cancel.
void edit_glossary(QWidget* parent = nullptr);

// The glossary key in a text control: the word before the caret is
// replaced by its glossary text. No word or no glossary beeps; a word that
// is not there changes nothing.
void expand_abbreviation(QPlainTextEdit* edit);
void expand_abbreviation(QLineEdit* edit);

}  // namespace dm::ui
