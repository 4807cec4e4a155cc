/*
 * Asks for a search text and finds the next display line that contains it. ask_text_find fills the
 * dialog from the remembered options and stores them again after a confirmed, non-empty entry;
 * find_in_lines then searches with such options and changes nothing itself.
 */
#include "ui/readers/reader_find.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui_FIND.h"

namespace dm::ui {

// Returned by reference, so ask_text_find can overwrite the one shared copy.
text_find_options& remembered_text_find() {
    static text_find_options o;
    return o;
}

TextFindDialog::TextFindDialog(const text_find_options& start, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FIND>()) {
    ui_->setupUi(this);
    QLineEdit* text = ui_->id_101;
    text->setMaxLength(find_text_length);
    text->setText(start.text);
    text->selectAll();
    ui_->id_102->setChecked(start.whole_words);
    ui_->id_103->setChecked(start.match_case);
    (start.down ? ui_->id_105 : ui_->id_104)->setChecked(true);
    connect(ui_->id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui::FIND to delete it, and the header
// only declares that class.
TextFindDialog::~TextFindDialog() = default;

text_find_options TextFindDialog::options() const {
    text_find_options o;
    o.text = ui_->id_101->text();
    o.whole_words = ui_->id_102->isChecked();
    o.match_case = ui_->id_103->isChecked();
    o.down = !ui_->id_104->isChecked();
    return o;
}

bool ask_text_find(QWidget* parent) {
    TextFindDialog d(remembered_text_find(), parent);
    if (d.exec() != QDialog::Accepted) return false;
    text_find_options o = d.options();
    if (o.text.isEmpty()) return false;
    remembered_text_find() = o;
    return true;
}

int find_in_lines(const display_lines& lines, const text_find_options& o) {
    const int n = static_cast<int>(lines.size());
    if (n < 2 || o.text.isEmpty()) return -1;
    int start = 0;
    for (int i = n - 1; i >= 0; --i)
        if (lines[static_cast<std::size_t>(i)].flags & line_selected) {
            start = i;
            break;
        }
    // With whole words on, "cat" is looked for as " cat ".
    QString what = o.whole_words ? QStringLiteral(" %1 ").arg(o.text) : o.text;
    Qt::CaseSensitivity cs = o.match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = start + (o.down ? 1 : -1); i >= 0 && i < n; i += o.down ? 1 : -1) {
        const std::string& t = lines[static_cast<std::size_t>(i)].text;
        if (QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).contains(what, cs)) return i;
    }
    return -1;
}

}  // namespace dm::ui
