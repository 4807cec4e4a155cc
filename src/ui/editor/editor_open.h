// Opening message editors: a new message (the main window's command 101
// and its button), and an editor filled from an outgoing record, for
// replies, forwards, drafts and stationery.
#pragma once

#include "compose/outgoing_record.h"
#include "ui/editor/editor_window.h"

namespace dm::ui {

// Opens an editor in the main window's MDI area (a top-level window when
// there is none) with the fields of record; a draft named in origin is
// deleted once the message is sent. no_window when an extension vetoed
// the opening.
handle open_editor(const outgoing_record& record, const editor_origin& origin = {});

// A new message with the settings' defaults.
handle open_new_message();
// An editor with these fields (a new message filled from a mailto: link).
handle open_editor_with(const editor_fields& fields);

}  // namespace dm::ui
