/*
 * A list that reports what the user does to its nearest registered ancestor window by messages,
 * and takes orders back through list_proc. Dragging out of it is done by hand, not by Qt: a press
 * on a row arms it, leaving the viewport with the button down starts it, a mouse grab keeps the
 * events coming, and the release sends the parent the window and point where it ended. The press
 * leaves an existing selection alone, and the release narrows it if no drag came.
 */
#include "ui/folders/folder_list_view.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/kit/messages.h"

namespace dm::ui {

lparam pack_point(const QPoint& p) {
    // Going through 32 bits keeps a negative x, as on a screen left of the main one, from filling
    // the upper half: x -5 and y 10 give 0xFFFFFFFB below and 10 above. The pair needs a 64-bit
    // lparam.
    std::uint64_t x = static_cast<std::uint32_t>(p.x()), y = static_cast<std::uint32_t>(p.y());
    return static_cast<lparam>(x | (y << 32));
}

QPoint unpack_point(lparam l) {
    auto v = static_cast<std::uint64_t>(l);
    // The signed casts restore negatives, so 0xFFFFFFFB becomes -5 again.
    return {static_cast<std::int32_t>(v & 0xFFFFFFFFu), static_cast<std::int32_t>(v >> 32)};
}

// Begins with w itself, so a list gives its own handle. That is why parent_window starts from the
// parent widget. A null w gives no_window.
handle registered_ancestor(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (handle h = window_handle(w); h != no_window) return h;
    return no_window;
}

ListControl* list_control_at(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* l = qobject_cast<ListControl*>(w)) return l;
    return nullptr;
}

ListControl::ListControl(int id, std::uint32_t flags, bool allow_drag, QWidget* parent)
    : QListView(parent), id_(id), allow_drag_(allow_drag) {
    setObjectName(QStringLiteral("id_%1").arg(id));
    setSelectionMode((flags & list_multiple_selection) ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy((flags & list_horizontal_scroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    // Rows are laid out 2000 at a time, so a long list opens quickly but later rows have no place
    // yet. scrollTo and timerEvent deal with that.
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own drag stays off, as it would compete with start_drag.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setMouseTracking(false);
    // The handler captures this, so the destructor has to unregister the handle.
    handle_ = register_window(this, "LDUwin", [this](handle h, unsigned msg, wparam w, lparam l) {
        return list_proc(h, msg, w, l);
    });
}

// A row not laid out yet has no valid rectangle, so the request is kept until timerEvent can serve
// it. A newer request replaces an older one. The persistent index follows its row when others come
// or go, and turns invalid if the row is removed.
void ListControl::scrollTo(const QModelIndex& index, ScrollHint hint) {
    scroll_pending_ = QPersistentModelIndex();
    if (index.isValid() && !visualRect(index).isValid()) {
        scroll_pending_ = QPersistentModelIndex(index);
        scroll_pending_hint_ = hint;
        return;
    }
    QListView::scrollTo(index, hint);
}

void ListControl::timerEvent(QTimerEvent* e) {
    // The base class lays out the next batch here, so the waiting row is tested afterwards.
    QListView::timerEvent(e);
    if (scroll_pending_.isValid() && visualRect(scroll_pending_).isValid()) {
        // Copied first, because the next line clears the member.
        const QModelIndex index = scroll_pending_;
        scroll_pending_ = QPersistentModelIndex();
        QListView::scrollTo(index, scroll_pending_hint_);
    }
}

ListControl::~ListControl() {
    // The override cursor belongs to the whole application and would outlive a list destroyed
    // during a drag.
    if (dragging_) QApplication::restoreOverrideCursor();
    unregister_window(handle_);
}

handle ListControl::parent_window() const { return registered_ancestor(parentWidget()); }

// The message goes to the parent as it is at this moment, so call it once the list sits inside a
// registered window.
void ListControl::announce_created() { send_message(parent_window(), msg_list_created, static_cast<wparam>(id_)); }

std::vector<int> ListControl::selected_rows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QItemSelectionRange& r : selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row) rows.push_back(row);
    // Ranges come in no fixed order: 5-6 followed by 2-3 has to give 2, 3, 5, 6.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

long ListControl::list_proc(handle, unsigned msg, wparam w, lparam) {
    switch (msg) {
        case msg_list_redraw: {
            int top = verticalScrollBar()->value();
            viewport()->update();
            // With w at 1 the scroll position is kept; other values go back to the top.
            if (w == 1) verticalScrollBar()->setValue(top);
            else scrollToTop();
            return 1;
        }
        case msg_list_set_current: {
            if (!model()) return 0;
            QModelIndex i = model()->index(static_cast<int>(w), 0);
            // A row outside the model gives an invalid index, and the answer 0 tells the sender
            // that nothing was done.
            if (!i.isValid()) return 0;
            setCurrentIndex(i);
            // Needed even after setCurrentIndex, which does nothing when the row is already
            // current though scrolled out of sight.
            scrollTo(i);
            return 1;
        }
        case msg_list_scroll: {
            // The count is signed but travels in an unsigned wparam; the cast through lparam
            // brings back -3 for three lines up. The scroll bar itself stops at its ends.
            auto lines = static_cast<long>(static_cast<lparam>(w));
            verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(lines));
            return 1;
        }
    }
    return 0;
}

void ListControl::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        QModelIndex i = currentIndex();
        if (i.isValid())
            send_message(parent_window(), msg_list_activated, static_cast<wparam>(i.row()),
                         static_cast<lparam>(e->modifiers()));
        // Enter ends here even without a current row, so it does not reach the parent as an
        // ordinary key.
        return;
    }
    QString t = e->text();
    // Printable keys send their character, others Qt's key code. The two can share a number: a
    // capital A and Ctrl+A both give 65, so the parent needs the modifiers to tell them apart.
    wparam code = !t.isEmpty() && t[0].isPrint() ? static_cast<wparam>(t[0].unicode()) : static_cast<wparam>(e->key());
    if (send_message(parent_window(), msg_list_key, code, static_cast<lparam>(e->modifiers())) != 0) return;
    // Letters that the parent did not take do not jump through the list.
    if (!t.isEmpty() && t[0].isPrint()) return;
    QListView::keyPressEvent(e);
}

void ListControl::mousePressEvent(QMouseEvent* e) {
    QModelIndex i = indexAt(e->position().toPoint());
    pressed_on_selection_ = false;
    if (e->button() == Qt::LeftButton && i.isValid() && selectionModel() && selectionModel()->isSelected(i) &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // A press on the selection keeps it, so that it can be dragged.
        pressed_on_selection_ = true;
        // NoUpdate moves the current row without touching the selection, which the base class
        // would have cut down to this row.
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
        return;
    }
    QListView::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && !i.isValid()) {
        // Counted after the base class has handled the press, so it is what the click left
        // selected.
        std::size_t n = selectionModel() ? selectionModel()->selectedIndexes().size() : 0;
        send_message(parent_window(), msg_list_empty_click, static_cast<wparam>(n));
    }
    // A row selected by this very press can be dragged in the same movement.
    if (e->button() == Qt::LeftButton && i.isValid()) pressed_on_selection_ = true;
}

void ListControl::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_) {
        show_drag_cursor(e->modifiers());
        return;
    }
    // Movement inside the viewport does not start a drag; the pointer has to leave it with the
    // left button down.
    if (allow_drag_ && pressed_on_selection_ && (e->buttons() & Qt::LeftButton) &&
        !viewport()->rect().contains(e->position().toPoint())) {
        start_drag();
        return;
    }
    if (pressed_on_selection_ && allow_drag_) return;  // no rubber band over a selection being dragged
    QListView::mouseMoveEvent(e);
}

void ListControl::mouseReleaseEvent(QMouseEvent* e) {
    if (dragging_) {
        // Joins the event's modifiers with the keyboard's, so Alt counts if either reports it.
        end_drag(e->globalPosition().toPoint(), e->modifiers() | QApplication::keyboardModifiers());
        return;
    }
    // With Ctrl or Shift the press has already changed the selection as asked, and narrowing it
    // here would undo that.
    if (pressed_on_selection_ && e->button() == Qt::LeftButton &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // A click on a selected line without a drag selects that line alone.
        QModelIndex i = indexAt(e->position().toPoint());
        if (i.isValid() && selectionModel())
            selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
    }
    pressed_on_selection_ = false;
    QListView::mouseReleaseEvent(e);
}

void ListControl::mouseDoubleClickEvent(QMouseEvent* e) {
    QModelIndex i = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && i.isValid()) {
        // The same message as Enter, but with the row under the mouse, not the current one.
        send_message(parent_window(), msg_list_activated, static_cast<wparam>(i.row()),
                     static_cast<lparam>(e->modifiers()));
        return;
    }
    QListView::mouseDoubleClickEvent(e);
}

void ListControl::start_drag() {
    long tag = send_message(parent_window(), msg_list_drag_cursor, static_cast<wparam>(id_));
    // The parent answers with the address of NUL-terminated text, copied at once so that it need
    // not last. Zero gives an empty tag and the plain arrow.
    cursor_tag_ = tag ? QString::fromLatin1(reinterpret_cast<const char*>(tag)) : QString();
    dragging_ = true;
    // The viewport, not the scroll area, is where mouse events are handled:
    // a grab on the scroll area itself would swallow the release.
    viewport()->grabMouse();
    // Pushed once per drag; show_drag_cursor changes it in place, and end_drag or the destructor
    // takes it off again.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    show_drag_cursor(QApplication::keyboardModifiers());
}

// The tag's first four letters name the cursor while dragging, the second
// four the one while Alt is held: ADRM the move cursor, ADRC the copy one.
void ListControl::show_drag_cursor(Qt::KeyboardModifiers mods) {
    // With ADRMADRC, Alt switches from ADRM to ADRC. A tag under eight letters has no second name,
    // so Alt changes nothing. Other names show a closed hand.
    QString name = cursor_tag_.left(4);
    if ((mods & Qt::AltModifier) && cursor_tag_.size() >= 8) name = cursor_tag_.mid(4, 4);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (name == QLatin1String("ADRM")) shape = Qt::DragMoveCursor;
    else if (name == QLatin1String("ADRC")) shape = Qt::DragCopyCursor;
    else if (!name.isEmpty()) shape = Qt::ClosedHandCursor;
    QApplication::changeOverrideCursor(QCursor(shape));
}

void ListControl::end_drag(const QPoint& global, Qt::KeyboardModifiers mods) {
    dragging_ = false;
    drop_modifiers_ = mods;
    pressed_on_selection_ = false;
    // The grab and cursor are given up before the parent is told, since its answer may be a dialog
    // that needs the mouse.
    viewport()->releaseMouse();
    QApplication::restoreOverrideCursor();
    QWidget* target = QApplication::widgetAt(global);
    // Stored before the message, like the modifiers, because the message itself carries just the
    // window and the point. It is null when the drag ended outside the program's widgets.
    drop_widget_ = target;
    send_message(parent_window(), msg_list_drag_end, static_cast<wparam>(registered_ancestor(target)),
                 pack_point(global));
}

void ListControl::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() != this) e->acceptProposedAction();
}

void ListControl::dragMoveEvent(QDragMoveEvent* e) {
    if (e->source() != this) e->acceptProposedAction();
}

void ListControl::dropEvent(QDropEvent* e) {
    // The parent decides whether the drop is taken, by a nonzero answer. The MIME data belongs to
    // the event, so the pointer is good during this call only.
    if (send_message(parent_window(), msg_list_drop, static_cast<wparam>(id_),
                     reinterpret_cast<lparam>(e->mimeData())) != 0)
        e->acceptProposedAction();
}

void ListControl::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // The base class goes first, so the view is up to date when the parent hears of the change.
    // Changes made by code are reported too, not just the user's.
    QListView::selectionChanged(selected, deselected);
    send_message(parent_window(), msg_list_selection, static_cast<wparam>(id_));
}

}  // namespace dm::ui
