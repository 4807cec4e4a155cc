// Drafts from the windows: the editor's "Save message..." (RD when the
// window has a draft already, SAVMSG for a new one), the main window's
// "Open saved message..." (the selector of drafts, then an editor loaded
// from the chosen file), and the main window's glossary and signature-set
// editors.
#pragma once

#include <optional>
#include <string>

#include "compose/outgoing_record.h"
#include "ui/kit/window.h"

class QWidget;

namespace dm::ui {

// The answer of RD.
enum class replace_answer { replace, new_draft, cancel };
replace_answer ask_replace_draft(QWidget* parent = nullptr);

struct draft_answer {
    std::string description;  // ANSI, at most 52 characters
    bool stationery = false;
};
// SAVMSG, starting with the default description; OK with an empty
// description only beeps. nullopt for Cancel.
std::optional<draft_answer> ask_draft(const std::string& description, bool stationery, QWidget* parent = nullptr);

// Saves record (collected from an editor, body in ANSI) as a draft. With a
// current draft, RD asks whether to replace it; otherwise, or for "New",
// SAVMSG asks for a description. current_draft then names the file
// written. False when nothing was saved.
bool save_draft(const outgoing_record& record, std::string& current_draft, bool& stationery,
                QWidget* parent = nullptr);

// Chooses a draft with the selector and opens an editor with it; a draft
// (not stationery) is deleted once the message is sent.
handle open_saved_message(QWidget* parent = nullptr);

// SIGEDIT for set n (1-9): its name and its three texts.
void edit_signature_set(int set, QWidget* parent = nullptr);

}  // namespace dm::ui
