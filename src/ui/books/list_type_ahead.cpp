/*
 * Adds a keyboard search to a tree list through an event filter, which sees each key press before
 * the list does. The typed text builds up in typed_ and is compared with the top-level rows from
 * the top down. Returning true keeps a key from the list; returning false lets the list handle it
 * as usual.
 */
#include "ui/books/list_type_ahead.h"

#include <QKeyEvent>
#include <QTreeWidget>

#include "platform/host.h"

namespace dm::ui {
namespace {

constexpr int type_ahead_max = 14;

class TypeAhead : public QObject {
public:
    TypeAhead(QTreeWidget* list, int column) : QObject(list), list_(list), column_(column) {
        list->installEventFilter(this);
        connect(list, &QTreeWidget::currentItemChanged, this, [this] {
            // The filter's own setCurrentItem also raises this signal; selecting_ keeps it from
            // wiping the search after each letter.
            if (!selecting_) typed_.clear();
        });
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        const QString t = k->text();
        if (k->key() == Qt::Key_Backspace) {
            typed_.chop(1);
        } else if (t.size() == 1 && t[0].isLetterOrNumber()) {
            // A full search swallows further letters and stays as it is.
            if (typed_.size() >= type_ahead_max) return true;
            typed_ += t;
        } else {
            if (!t.isEmpty() && t[0].isPrint()) typed_.clear();
            return false;
        }
        // An empty search would match the first row, so it only scrolls up and leaves the
        // selection alone.
        if (typed_.isEmpty()) {
            list_->scrollToTop();
            return true;
        }
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list_->topLevelItem(i);
            if (!item->text(column_).startsWith(typed_, Qt::CaseInsensitive)) continue;
            selecting_ = true;
            list_->setCurrentItem(item);
            list_->clearSelection();
            item->setSelected(true);
            list_->scrollToItem(item);
            selecting_ = false;
            return true;
        }
        // The failed text is kept, so longer searches fail too until Backspace shortens it or
        // something clears it.
        current_host().beep();
        return true;
    }

private:
    QTreeWidget* list_;
    int column_;
    QString typed_;
    bool selecting_ = false;
};

}  // namespace

void add_type_ahead(QTreeWidget* list, int column) { new TypeAhead(list, column); }

}  // namespace dm::ui
