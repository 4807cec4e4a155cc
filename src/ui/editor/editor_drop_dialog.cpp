/*
 * Asks how dropped messages should be quoted and inserts them as one piece of text. The dialog
 * starts from the remembered options, and drop_messages_into_editor() stores the new choices back
 * only after OK, so Cancel changes neither them nor the editor. The texts are joined first and
 * then inserted in a single call at the caret.
 */
#include "ui/editor/editor_drop_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "platform/host.h"
#include "startup/settings.h"
#include "store/message_ops.h"
#include "ui/editor/editor_window.h"
#include "ui/kit/ansi_text.h"
#include "ui_DMSG.h"

namespace dm::ui {

message_drop_options& remembered_drop_options() {
    static message_drop_options o;
    return o;
}

DropMessagesDialog::DropMessagesDialog(const message_drop_options& start, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DMSG>()) {
    ui_->setupUi(this);
    (start.first_lines_only ? ui_->id_102 : ui_->id_101)->setChecked(true);
    // A remembered count of zero or less would be of no use, so the box shows 20 instead.
    ui_->id_103->setValue(start.line_count > 0 ? start.line_count : 20);
    ui_->id_103->setEnabled(start.first_lines_only);
    connect(ui_->id_102, &QRadioButton::toggled, ui_->id_103, &QSpinBox::setEnabled);
    switch (start.headers) {
        case dropped_headers::all: ui_->id_104->setChecked(true); break;
        case dropped_headers::important: ui_->id_105->setChecked(true); break;
        case dropped_headers::none: ui_->id_106->setChecked(true); break;
    }
    ui_->id_107->setChecked(start.comment_out);
    connect(ui_->id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

DropMessagesDialog::~DropMessagesDialog() = default;

message_drop_options DropMessagesDialog::options() const {
    message_drop_options o;
    o.first_lines_only = ui_->id_102->isChecked();
    o.line_count = ui_->id_103->value();
    // Important headers are the result when neither of the other two buttons is on.
    o.headers = ui_->id_104->isChecked()   ? dropped_headers::all
                : ui_->id_106->isChecked() ? dropped_headers::none
                                           : dropped_headers::important;
    o.comment_out = ui_->id_107->isChecked();
    return o;
}

bool drop_messages_into_editor(EditorWindow& editor, const std::vector<message_summary*>& messages, int folder) {
    DropMessagesDialog d(remembered_drop_options(), &editor);
    if (d.exec() != QDialog::Accepted) return false;
    const message_drop_options o = d.options();
    remembered_drop_options() = o;
    const std::string prefix = settings().quote_prefix;
    std::string text;
    for (const message_summary* s : messages) {
        auto stored = dm::message_text(*s, folder);
        // A message whose text cannot be fetched costs a beep and is left out; the rest still go
        // in, and the result is true even if none could be read.
        if (!stored) {
            current_host().beep();
            continue;
        }
        text += dropped_message_text(*stored, (s->flags & flag_mime) != 0, o, prefix);
    }
    editor.insert_at_caret(from_ansi(text));
    return true;
}

}  // namespace dm::ui
