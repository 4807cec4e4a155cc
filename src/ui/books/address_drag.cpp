/*
 * Packs address texts into drag data and takes them back out where they are dropped. A source
 * builds the data with address_items_data; a DropTaker, installed as an event filter on the
 * receiving widget, checks for the private format, unpacks the texts with address_items_of and
 * hands them to paste_into. With Alt held over message text, the entries named by the drag are
 * read from their book instead and their details inserted.
 */
#include "ui/books/address_drag.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>

#include "addressing/address_book.h"
#include "addressing/paste_text.h"
#include "platform/host.h"
#include "ui/books/address_book_window.h"
#include "ui/books/book_text.h"
#include "ui/books/paste_target.h"
#include "ui/kit/ansi_text.h"

namespace dm::ui {
namespace {

bool carries_addresses(const QMimeData* m) { return m && m->hasFormat(QString::fromLatin1(address_items_mime)); }

// The full details of the dragged book entries, when the drag holds them.
std::string dragged_details(const QMimeData* m) {
    // A drag that did not come from an address book has no entry numbers and gives an empty
    // string, which makes drop fall back to the ordinary texts.
    if (!m->hasFormat(QString::fromLatin1(book_entries_mime))) return {};
    QStringList lines = QString::fromUtf8(m->data(QString::fromLatin1(book_entries_mime))).split(QChar('\n'));
    std::string book = lines.value(0).toStdString();
    std::string out;
    for (int i = 1; i < lines.size(); ++i) {
        book_entry e;
        if (read_entry(book, static_cast<std::uint32_t>(lines[i].toULong()), e)) out += entry_details(e);
    }
    return out;
}

class DropTaker : public QObject {
public:
    // The filter is a child of the field, which therefore owns it. The widget watched for events
    // can be another one, as with the viewport of a text.
    DropTaker(QWidget* field, QWidget* events) : QObject(field), field_(field) { events->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* d = static_cast<QDragMoveEvent*>(e);
                if (!carries_addresses(d->mimeData()) || !field_->isEnabled()) return false;
                // The action is forced to copy because a book's rows also offer a move; taking
                // their texts must not count as moving the entries.
                d->setDropAction(Qt::CopyAction);
                d->accept();
                return true;
            }
            case QEvent::Drop: {
                auto* d = static_cast<QDropEvent*>(e);
                if (!carries_addresses(d->mimeData())) return false;
                drop(d);
                d->setDropAction(Qt::CopyAction);
                d->accept();
                // Returning true keeps the event from the widget itself, which would otherwise
                // insert the drag's plain text as well.
                return true;
            }
            default: return false;
        }
    }

private:
    void drop(QDropEvent* d) {
        auto* text = qobject_cast<QPlainTextEdit*>(field_);
        if (text) {
            // The cursor goes to the drop point first, so that the text lands under the mouse and
            // not where the user last typed.
            text->setTextCursor(text->cursorForPosition(d->position().toPoint()));
            // Alt held: each book entry's details rather than its name.
            std::string details =
                (d->modifiers() & Qt::AltModifier) ? dragged_details(d->mimeData()) : std::string();
            if (!details.empty()) {
                // Carriage returns are removed so that newlines alone separate the lines.
                text->insertPlainText(from_oem(details).remove(QChar('\r')));
                return;
            }
        }
        paste_into(field_, address_items_of(d->mimeData()));
    }

    QWidget* field_;
};

}  // namespace

// The result has no parent, so the caller, or the Qt drag that asks for it, must take ownership.
QMimeData* address_items_data(const std::vector<std::string>& items) {
    auto* m = new QMimeData;
    QByteArray raw;
    QStringList shown;
    for (const std::string& i : items) {
        raw.append(i.data(), static_cast<qsizetype>(i.size()));
        raw.append('\n');
        shown << from_ansi(i);
    }
    m->setData(QString::fromLatin1(address_items_mime), raw);
    m->setText(shown.join(QStringLiteral(", ")));
    return m;
}

std::vector<std::string> address_items_of(const QMimeData* data) {
    std::vector<std::string> out;
    if (!carries_addresses(data)) return out;
    QByteArray raw = data->data(QString::fromLatin1(address_items_mime));
    // Each item was written with a newline after it, so "a\nb\n" splits into "a", "b" and an empty
    // part, which is skipped. An empty item is therefore lost on the way, and an item must not
    // contain a newline.
    for (const QByteArray& line : raw.split('\n'))
        if (!line.isEmpty()) out.emplace_back(line.constData(), static_cast<std::size_t>(line.size()));
    return out;
}

void accept_address_drops(QWidget* field) {
    if (auto* text = qobject_cast<QPlainTextEdit*>(field)) {
        // The text takes its drops through its viewport.
        new DropTaker(field, text->viewport());
        return;
    }
    field->setAcceptDrops(true);
    new DropTaker(field, field);
}

AddressDragList::AddressDragList(QWidget* parent) : QTreeWidget(parent) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

QStringList AddressDragList::mimeTypes() const { return {QString::fromLatin1(address_items_mime)}; }

// The items Qt passes are ignored; the callback decides the texts. When it is not set, the drag
// carries an empty list.
QMimeData* AddressDragList::mimeData(const QList<QTreeWidgetItem*>&) const {
    return address_items_data(selected_items ? selected_items() : std::vector<std::string>{});
}

}  // namespace dm::ui
