#include "ui/books/quick_lookup.h"

#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "addressing/book_lookup.h"
#include "addressing/book_records.h"
#include "addressing/recent_list.h"
#include "platform/host.h"
#include "ui/books/book_text.h"
#include "ui/kit/ansi_text.h"
#include "ui_QAL.h"
#include "ui_QPL.h"

namespace dm::ui {
namespace {

// Letters, digits, '"' and '(' extend a search of up to 14 characters;
// Backspace takes one back; any other key clears it.
class TypeAhead : public QObject {
public:
    TypeAhead(QListWidget* list) : QObject(list), list_(list) { list->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        QString t = k->text();
        if (k->key() == Qt::Key_Backspace) {
            typed_.chop(1);
        } else if (t.size() == 1 && (t[0].isLetterOrNumber() || t[0] == QChar('"') || t[0] == QChar('('))) {
            if (typed_.size() < 14) typed_ += t;
        } else {
            typed_.clear();
            return false;
        }
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->text().startsWith(typed_, Qt::CaseInsensitive)) {
                list_->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
                return true;
            }
        if (!typed_.isEmpty()) current_host().beep();
        return true;
    }

private:
    QListWidget* list_;
    QString typed_;
};

// Shows the list beside anchor and answers the entries chosen with Paste,
// OK, Enter or a double click (as stored), empty for Cancel. Delete
// rewrites the list file without the selected entries.
template <class Form>
std::vector<std::string> run(QWidget* anchor, const std::string& file, QString (*shown)(std::string_view)) {
    QDialog d(anchor->window());
    Form form;
    form.setupUi(&d);
    auto* list = new QListWidget(&d);
    list->setObjectName(QStringLiteral("list"));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    form.list_place->addWidget(list);
    new TypeAhead(list);
    std::vector<std::string> entries = read_recent(file);
    for (const std::string& e : entries) list->addItem(shown(e));
    // Left edge at the middle of the field, a fifth of its height above it.
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    d.move(at.x(), at.y() - d.sizeHint().height() / 5);
    std::vector<std::string> chosen;
    auto paste = [&] {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) chosen.push_back(entries[static_cast<std::size_t>(i)]);
        if (!chosen.empty()) d.accept();
    };
    QObject::connect(form.id_1, &QPushButton::clicked, &d, paste);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &d, paste);
    QObject::connect(form.id_101, &QPushButton::clicked, &d, [&] {
        std::vector<std::string> kept;
        bool removed = false;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->isSelected()) removed = true;
            else kept.push_back(entries[static_cast<std::size_t>(i)]);
        }
        if (!removed) return;
        if (!write_recent(file, kept)) {
            current_host().beep();
            return;
        }
        entries = kept;
        list->clear();
        for (const std::string& e : entries) list->addItem(shown(e));
    });
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    d.exec();
    anchor->setFocus();
    return chosen;
}

QString address_text(std::string_view ansi) { return from_ansi(ansi); }
// Directories are kept as the file system names them.
QString directory_text(std::string_view local) {
    return QFile::decodeName(QByteArray(local.data(), static_cast<qsizetype>(local.size())));
}

}  // namespace

void quick_address_lookup(QLineEdit* field) {
    // Each at the caret, after ", " when the field holds text.
    for (const std::string& a : run<Ui::QAL>(field, recent_addresses_path(), address_text))
        field->insert(field->text().isEmpty() ? from_ansi(a) : QStringLiteral(", ") + from_ansi(a));
}

std::optional<std::string> choose_recent_directory(QWidget* beside) {
    auto chosen = run<Ui::QPL>(beside, recent_directories_path(), directory_text);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

bool quick_directory_lookup(QLineEdit* field) {
    auto dir = choose_recent_directory(field);
    if (!dir) return false;
    field->setText(directory_text(*dir));
    return true;
}

bool quick_key_lookup(QLineEdit* field) {
    // The books hold OEM text; only the replaced word changes, so the rest
    // of the field keeps the characters it was typed with.
    const QString shown = field->text();
    const std::string before = to_oem(shown);
    std::string after = before;
    if (!expand_key(after)) return false;
    std::size_t same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
    field->setText(shown.left(static_cast<qsizetype>(same)) + from_oem(std::string_view(after).substr(same)));
    field->setModified(true);
    return true;
}

}  // namespace dm::ui
