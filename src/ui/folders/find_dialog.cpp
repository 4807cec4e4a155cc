/*
 * Asks for a search text and two options, starting from the last request. FindDialog converts
 * between the request and its fields, and ask_find runs it and passes on only a request that has a
 * text.
 */
#include "ui/folders/find_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/kit/ansi_text.h"
#include "ui_FFIND.h"

namespace dm::ui {

FindDialog::FindDialog(const find_request& last, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FFIND>()) {
    ui_->setupUi(this);
    QLineEdit* text = ui_->id_101;
    text->setMaxLength(static_cast<int>(find_text_capacity));
    text->setText(from_ansi(last.text));
    // Selected, so that typing replaces the last text at once.
    text->selectAll();
    ui_->id_102->setChecked(last.headers_only);
    ui_->id_103->setChecked(last.mark_all);
    connect(ui_->id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

FindDialog::~FindDialog() = default;

find_request FindDialog::request() const {
    find_request r;
    // The field's limit counts characters of the edit text; the cut here holds the converted ANSI
    // bytes to the same capacity.
    r.text = to_ansi(ui_->id_101->text()).substr(0, find_text_capacity);
    r.headers_only = ui_->id_102->isChecked();
    r.mark_all = ui_->id_103->isChecked();
    return r;
}

std::optional<find_request> ask_find(const find_request& last, QWidget* parent) {
    FindDialog d(last, parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    find_request r = d.request();
    if (r.text.empty()) return std::nullopt;
    return r;
}

}  // namespace dm::ui
