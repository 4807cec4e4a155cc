// SSIG ("Select a message signature") and the signature menu's labels.
#pragma once

class QMenu;
class QWidget;

namespace dm::ui {

// The chosen set (1-9), 0 for no signature, -1 for Cancel. current is the
// message's set (1-based, 0 = none: the default set is offered then).
// "Use as default from now" stores the set in the settings.
int choose_signature(int current, QWidget* parent = nullptr);

// The menu's items 250-258 get " (name)" after their text, replacing any
// earlier part from "(" on.
void label_signature_menu(QMenu* menu);

}  // namespace dm::ui
