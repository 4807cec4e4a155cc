#include "ui/readers/reader_find.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui_FIND.h"

namespace dm::ui {
namespace {

constexpr int id_find_text = 101;
constexpr int id_find_whole = 102;
constexpr int id_find_case = 103;
constexpr int id_find_up = 104;
constexpr int id_find_down = 105;

template <class T>
T* item(const QWidget* d, int id) {
    return qobject_cast<T*>(dialog_item(d, id));
}

}  // namespace

text_find_options& remembered_text_find() {
    static text_find_options o;
    return o;
}

TextFindDialog::TextFindDialog(const text_find_options& start, QWidget* parent) : QDialog(parent) {
    Ui::FIND().setupUi(this);
    item<QLineEdit>(this, id_find_text)->setMaxLength(find_text_length);
    item<QLineEdit>(this, id_find_text)->setText(start.text);
    item<QLineEdit>(this, id_find_text)->selectAll();
    item<QCheckBox>(this, id_find_whole)->setChecked(start.whole_words);
    item<QCheckBox>(this, id_find_case)->setChecked(start.match_case);
    item<QRadioButton>(this, start.down ? id_find_down : id_find_up)->setChecked(true);
    connect(item<QPushButton>(this, id_ok), &QPushButton::clicked, this, &QDialog::accept);
    connect(item<QPushButton>(this, id_cancel), &QPushButton::clicked, this, &QDialog::reject);
}

text_find_options TextFindDialog::options() const {
    text_find_options o;
    o.text = item<QLineEdit>(this, id_find_text)->text();
    o.whole_words = item<QCheckBox>(this, id_find_whole)->isChecked();
    o.match_case = item<QCheckBox>(this, id_find_case)->isChecked();
    o.down = !item<QRadioButton>(this, id_find_up)->isChecked();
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
    QString what = o.whole_words ? QStringLiteral(" %1 ").arg(o.text) : o.text;
    Qt::CaseSensitivity cs = o.match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = start + (o.down ? 1 : -1); i >= 0 && i < n; i += o.down ? 1 : -1) {
        const std::string& t = lines[static_cast<std::size_t>(i)].text;
        if (QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).contains(what, cs)) return i;
    }
    return -1;
}

}  // namespace dm::ui
