// Completion in an address field: as the user types, the word after the
// field's last comma is looked up in the address books (names and keys)
// and the recently-used addresses, and a list under the field offers what
// begins with it; choosing one puts its address in place of the word.
#pragma once

class QLineEdit;

namespace dm::ui {

void attach_address_completion(QLineEdit* field);

}  // namespace dm::ui
