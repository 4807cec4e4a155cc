/*
 * Connects the editor to the search text and options shared with the readers and adds the
 * replacement text beside them. ReplaceDialog shows these values and writes them back when one of
 * its action buttons is pressed, before it closes with accept(). ask_editor_find() returns only
 * the kind of request; the texts themselves are fetched from the remembered values afterwards.
 */
#include "ui/editor/editor_find.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/readers/reader_find.h"
#include "ui_RPLC.h"

namespace dm::ui {

edit_text& remembered_replacement() {
    static edit_text with;
    return with;
}

find_options remembered_find_options() {
    const text_find_options& r = remembered_text_find();
    find_options o;
    // Converted to UTF-16 so that match positions come out in the units Qt's text cursors count.
    o.what = r.text.toStdU16String();
    o.whole_words = r.whole_words;
    o.match_case = r.match_case;
    o.down = r.down;
    return o;
}

ReplaceDialog::ReplaceDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::RPLC>()) {
    ui_->setupUi(this);
    const text_find_options& r = remembered_text_find();
    ui_->id_101->setMaxLength(find_text_length);
    ui_->id_101->setText(r.text);
    ui_->id_101->selectAll();
    ui_->id_106->setText(QString::fromStdU16String(remembered_replacement()));
    ui_->id_102->setChecked(r.whole_words);
    ui_->id_103->setChecked(r.match_case);
    (r.down ? ui_->id_105 : ui_->id_104)->setChecked(true);
    // The three action buttons share this and differ only in the request passed. An empty search
    // text ends as Cancel does, before anything remembered is touched.
    auto answer = [this](editor_find_request q) {
        if (ui_->id_101->text().isEmpty()) {
            reject();
            return;
        }
        text_find_options& o = remembered_text_find();
        o.text = ui_->id_101->text();
        o.whole_words = ui_->id_102->isChecked();
        o.match_case = ui_->id_103->isChecked();
        o.down = !ui_->id_104->isChecked();
        remembered_replacement() = ui_->id_106->text().toStdU16String();
        request_ = q;
        accept();
    };
    connect(ui_->id_1, &QPushButton::clicked, this, [answer] { answer(editor_find_request::find); });
    connect(ui_->id_107, &QPushButton::clicked, this, [answer] { answer(editor_find_request::replace); });
    connect(ui_->id_108, &QPushButton::clicked, this, [answer] { answer(editor_find_request::replace_all); });
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

ReplaceDialog::~ReplaceDialog() = default;

editor_find_request ask_editor_find(bool replace, QWidget* parent) {
    if (!replace) return ask_text_find(parent) ? editor_find_request::find : editor_find_request::cancelled;
    ReplaceDialog d(parent);
    if (d.exec() != QDialog::Accepted) return editor_find_request::cancelled;
    return d.request();
}

}  // namespace dm::ui
