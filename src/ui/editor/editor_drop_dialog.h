// Dropping stored messages on an editor's message text: the DMSG dialog
// ("Drop message(s) into editor") asks what to insert, the entire message
// (101) or only the first n lines (102 with the count 103), the header
// lines all (104), the important ones (105) or none (106), and whether to
// comment it all out (107). Its choices are kept until the program ends.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "compose/editor_drop.h"
#include "parse/message_summary.h"

namespace Ui {
class DMSG;
}

namespace dm::ui {

class EditorWindow;

class DropMessagesDialog : public QDialog {
public:
    explicit DropMessagesDialog(const message_drop_options& start, QWidget* parent = nullptr);
    ~DropMessagesDialog() override;
    message_drop_options options() const;

private:
    std::unique_ptr<Ui::DMSG> ui_;
};

// The choices of the last drop (entire contents, important headers, no
// commenting to begin with).
message_drop_options& remembered_drop_options();

// Asks with DMSG, then inserts each message (in the order given) at the
// editor's caret. False when the dialog was cancelled.
bool drop_messages_into_editor(EditorWindow& editor, const std::vector<message_summary*>& messages, int folder);

}  // namespace dm::ui
