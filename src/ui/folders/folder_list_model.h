// The lines of a folder window: a Qt model over the open folder's list of
// summaries (folder_record::list, which the store keeps and changes), and
// the delegate that draws each line through the folder window's column
// layout. The model holds no copy of the list: it reaches it through the
// folder number at each call, so that a list the store has grown or
// replaced is always the one shown. The selection lives in the summaries'
// selected flag (0x40), kept in step with the view's selection both ways.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <array>
#include <string>
#include <vector>

#include "parse/message_summary.h"

namespace dm::ui {

class FolderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FolderListModel(QObject* parent = nullptr);

    // The folder whose list is shown (0 = none).
    void set_folder(int folder);
    int folder() const { return folder_; }
    std::vector<message_summary>* list() const;
    const message_summary* summary(int row) const;
    message_summary* summary(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The list changed as a whole (loaded, sorted, messages left it).
    void reset();
    // Some lines' flags or texts changed.
    void lines_changed();

    // The selected flags follow this selection model, and it follows
    // them after sync_selection_from_flags.
    void attach(QItemSelectionModel* selection);
    void sync_selection_from_flags();
    // Rows whose summaries carry the selected flag, ascending.
    std::vector<int> selected_rows() const;

private:
    void selection_changed(const QItemSelection& selected, const QItemSelection& deselected);

    int folder_ = 0;
    QItemSelectionModel* selection_ = nullptr;
    bool syncing_ = false;
};

// Display colours 1-14 of a message (0 and 15 or more: the default).
QColor display_colour(int colour);
// The colour a line's text is drawn in: urgent red, the transient marker
// in the highlight colour (resource item 243), expired grey, else the
// message's display colour; an invalid colour means the default.
QColor line_colour(const message_summary& s);

// Where the columns of a line begin and end, in pixels from the line's
// left edge: the status pictures, the sender, the subject and the date.
struct line_layout {
    int pictures = 0, sender = 68, subject = 260, date = 520, end = 640;
};

class FolderLineDelegate : public QStyledItemDelegate {
public:
    explicit FolderLineDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void set_layout(const line_layout& l) { layout_ = l; }
    const line_layout& layout() const { return layout_; }
    void set_line_height(int h) { height_ = h; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    line_layout layout_;
    int height_ = 18;
};

}  // namespace dm::ui
