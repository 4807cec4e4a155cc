// The pop-up lists of recently-used addresses (QAL) and directories (QPL),
// procedure quick_addressbook_proc: placed beside the field being filled,
// typing selects the first entry that begins with what was typed, Paste
// puts the selected entries into the field (addresses at the caret after
// ", "; a directory replaces the field's text), Delete removes entries
// from the list file.
#pragma once

#include <optional>
#include <string>

class QLineEdit;
class QWidget;

namespace dm::ui {

// QAL on an address field.
void quick_address_lookup(QLineEdit* field);
// QPL on a directory field; true when a directory was pasted.
bool quick_directory_lookup(QLineEdit* field);
// QPL beside a control that shows a directory: the directory chosen (as
// the file system names it), nullopt for Cancel.
std::optional<std::string> choose_recent_directory(QWidget* beside);
// "&Quick lookup": the field's last word, when an address book entry's key
// begins with it, becomes that entry's e-mail address. False (the field
// unchanged) when no key matches.
bool quick_key_lookup(QLineEdit* field);

}  // namespace dm::ui
