// The list control (window class LDUwin) of folder windows, the folder
// manager and the selector: a Qt list view over its parent's model, which
// talks to its parent window with the list messages of messages.h:
//
//   to the parent  1611 created (sent by announce_created once the parent
//                  has set the model), 1615 a key (wparam the character or
//                  Qt key, lparam the Qt modifiers; an answer of 1 means
//                  handled), 1616 the selection changed, 1617 a click on
//                  no element (wparam the selection count), 1619 a drag of
//                  the selection ended (wparam the window under the
//                  pointer, lparam the packed screen point), 1620 asked at
//                  the start of a drag (the answer names the cursors: four
//                  letters while dragging, four more while Alt is held; 0
//                  for the standard cursor), 1622 a line was activated by
//                  Enter or a double click (wparam the element, lparam the
//                  modifiers), 1623 something from outside was dropped;
//   to the control 1613 redraw (wparam 1 keeps the position), 1618 make
//                  element wparam current, 1621 scroll by wparam lines.
//
// A drag starts when the pointer leaves the control with the left button
// held on a selected line and the control allows dragging.
#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <cstdint>

#include "ui/kit/window.h"

namespace dm::ui {

// Creation flags of the control.
constexpr std::uint32_t list_multiple_selection = 0x2;
constexpr std::uint32_t list_horizontal_scroll = 0x80;

// A screen point in one lparam and back.
lparam pack_point(const QPoint& p);
QPoint unpack_point(lparam l);

class ListControl : public QListView {
    Q_OBJECT
public:
    ListControl(int id, std::uint32_t flags, bool allow_drag, QWidget* parent);
    ~ListControl() override;

    handle window() const { return handle_; }
    int control_id() const { return id_; }
    // The window the control talks to: its nearest registered ancestor.
    handle parent_window() const;
    // Sends 1611 to the parent; call once the model is set.
    void announce_created();

    // The rows selected, in ascending order.
    std::vector<int> selected_rows() const;
    // The widget under the pointer when the last drag ended.
    QWidget* drop_widget() const { return drop_widget_.data(); }
    bool dragging() const { return dragging_; }
    // The modifier keys held when the last drag ended.
    Qt::KeyboardModifiers drop_modifiers() const { return drop_modifiers_; }

    // Scrolls to the line, also one the list has not laid out yet: a long
    // list is laid out in batches after a change, and the line is then
    // scrolled to once its batch is done.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void timerEvent(QTimerEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    long list_proc(handle h, unsigned msg, wparam w, lparam l);
    void start_drag();
    void show_drag_cursor(Qt::KeyboardModifiers mods);
    void end_drag(const QPoint& global, Qt::KeyboardModifiers mods);

    handle handle_ = no_window;
    int id_;
    bool allow_drag_;
    bool pressed_on_selection_ = false;
    bool dragging_ = false;
    QString cursor_tag_;
    QPointer<QWidget> drop_widget_;
    Qt::KeyboardModifiers drop_modifiers_;
    // The line to scroll to once it is laid out (invalid: none).
    QPersistentModelIndex scroll_pending_;
    ScrollHint scroll_pending_hint_ = EnsureVisible;
};

// The nearest registered window at or above w (no_window when none).
handle registered_ancestor(const QWidget* w);
// The list control at or above w, or nullptr.
ListControl* list_control_at(QWidget* w);

}  // namespace dm::ui
