/*
 * Turns the summaries of a folder into rows, colours and drawn lines, looking the list up again
 * for each request. Selection changes in the view are written into the summaries' flags by
 * selection_changed, and sync_selection_from_flags carries the flags back, with syncing_ keeping
 * the second from setting off the first. After the store changes the list as a whole, reset() must
 * follow, since it makes the view forget its old rows and then restores the selection from the
 * flags.
 */
#include "ui/folders/folder_list_model.h"

#include <QPainter>
#include <cstdio>

#include "display/folder_list_text.h"
#include "startup/resource_file.h"
#include "store/folder_table.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/pictures.h"

namespace dm::ui {
namespace {

constexpr int highlight_item = 243;
constexpr int highlight_kind = 61;
constexpr int pictures_shown = 4;
constexpr int picture_size = 16;

QColor highlight_colour() {
    // Read once at the first call and kept. The item needs at least three bytes, red, green and
    // blue, or the fixed colour is used. The casts to unsigned char matter where char is signed:
    // 0xC0 would otherwise arrive as -64, which is no valid colour part.
    static QColor c = [] {
        auto bytes = resources().read_item(highlight_item, highlight_kind, 4);
        if (bytes && bytes->size() >= 3)
            return QColor(static_cast<unsigned char>((*bytes)[0]), static_cast<unsigned char>((*bytes)[1]),
                          static_cast<unsigned char>((*bytes)[2]));
        return QColor(0xC0, 0x50, 0x00);
    }();
    return c;
}

}  // namespace

FolderListModel::FolderListModel(QObject* parent) : QAbstractListModel(parent) {}

void FolderListModel::set_folder(int folder) {
    // Qt's selection model empties itself on a model reset without emitting selectionChanged, so
    // the flags in the summaries stay as they were. The view shows them again after
    // sync_selection_from_flags, which is not called here.
    beginResetModel();
    folder_ = folder;
    endResetModel();
}

std::vector<message_summary>* FolderListModel::list() const {
    return folder_window_list(folder_);
}

// The sign is tested before the cast, since -1 as size_t would be huge. The pointer leads into the
// store's vector and is good until that list grows, shrinks or is replaced, so don't keep it.
const message_summary* FolderListModel::summary(int row) const {
    auto* l = list();
    if (!l || row < 0 || static_cast<std::size_t>(row) >= l->size()) return nullptr;
    return &(*l)[static_cast<std::size_t>(row)];
}

message_summary* FolderListModel::summary(int row) {
    // Dropping const is allowed because list() hands out a non-const vector.
    return const_cast<message_summary*>(static_cast<const FolderListModel*>(this)->summary(row));
}

int FolderListModel::rowCount(const QModelIndex& parent) const {
    // A list has no rows below a row, so a valid parent gives zero.
    if (parent.isValid()) return 0;
    auto* l = list();
    return l ? static_cast<int>(l->size()) : 0;
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
    const message_summary* s = summary(index.row());
    if (!s) return {};
    switch (role) {
        case Qt::DisplayRole:
            // The delegate's paint takes its texts from the summary and does not read this joined
            // line.
            return from_ansi(sender_text(*s)) + QChar('\t') + from_ansi(s->subject.view()) + QChar('\t') +
                   from_ansi(s->date_text.view());
        case Qt::ForegroundRole: {
            QColor c = line_colour(*s);
            // An empty QVariant leaves the choice of colour to the view's palette.
            return c.isValid() ? QVariant(c) : QVariant();
        }
    }
    return {};
}

void FolderListModel::reset() {
    // Nothing happens between the two calls because the list has already changed. Until then a
    // view may ask for rows that are gone, which summary() answers with nullptr. The sync must
    // come last, as the reset empties the view's selection.
    beginResetModel();
    endResetModel();
    sync_selection_from_flags();
}

void FolderListModel::lines_changed() {
    int n = rowCount();
    // Valid when the number of rows is unchanged; otherwise reset() is needed. An empty list has
    // no last row to name.
    if (n > 0) emit dataChanged(index(0), index(n - 1));
}

// The selection model is not owned. Setting a model on a Qt view gives the view a new selection
// model, so attach has to come after that.
void FolderListModel::attach(QItemSelectionModel* selection) {
    selection_ = selection;
    connect(selection, &QItemSelectionModel::selectionChanged, this, &FolderListModel::selection_changed);
}

void FolderListModel::selection_changed(const QItemSelection& selected, const QItemSelection& deselected) {
    // During a sync the flags are the source, so nothing is written back to them.
    if (syncing_) return;
    auto* l = list();
    if (!l) return;
    auto mark = [&](const QItemSelection& sel, bool on) {
        for (const QItemSelectionRange& r : sel)
            for (int row = r.top(); row <= r.bottom(); ++row) {
                // A range may name rows that the list has since lost.
                if (row < 0 || static_cast<std::size_t>(row) >= l->size()) continue;
                auto& f = (*l)[static_cast<std::size_t>(row)].flags;
                // Other bits stay: with the selected flag 0x40, clearing turns 0x41 into 0x01.
                f = on ? (f | flag_selected) : (f & ~flag_selected);
            }
    };
    // Deselected rows go first, so a row named in both ends up selected.
    mark(deselected, false);
    mark(selected, true);
}

void FolderListModel::sync_selection_from_flags() {
    auto* l = list();
    if (!selection_ || !l) return;
    // The selection as ranges of consecutive rows, built in one pass.
    QItemSelection sel;
    int start = -1;
    // Runs one row past the end, where on is false, to close a run that reaches the last line.
    // With rows 2, 3 and 5 of six flagged, row 4 closes 2-3 and row 6 closes 5-5.
    for (int row = 0; row <= static_cast<int>(l->size()); ++row) {
        bool on = row < static_cast<int>(l->size()) && ((*l)[static_cast<std::size_t>(row)].flags & flag_selected);
        if (on && start < 0) start = row;
        if (!on && start >= 0) {
            sel.append(QItemSelectionRange(index(start), index(row - 1)));
            start = -1;
        }
    }
    syncing_ = true;
    // One call replaces the whole selection, so rows without the flag are deselected and an empty
    // sel clears it.
    selection_->select(sel, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

std::vector<int> FolderListModel::selected_rows() const {
    std::vector<int> rows;
    auto* l = list();
    if (!l) return rows;
    for (std::size_t i = 0; i < l->size(); ++i)
        if ((*l)[i].flags & flag_selected) rows.push_back(static_cast<int>(i));
    return rows;
}

QColor display_colour(int colour) {
    switch (colour) {
        case 1: return QColor(255, 0, 0);
        case 2: return QColor(128, 0, 0);
        case 3: return QColor(0, 255, 0);
        case 4: return QColor(0, 128, 0);
        case 5: return QColor(255, 255, 0);
        case 6: return QColor(128, 128, 0);
        case 7: return QColor(0, 0, 255);
        case 8: return QColor(0, 0, 128);
        case 9: return QColor(255, 0, 255);
        case 10: return QColor(128, 0, 128);
        case 11: return QColor(0, 255, 255);
        case 12: return QColor(0, 128, 128);
        case 13: return QColor(192, 192, 192);
        case 14: return QColor(128, 128, 128);
    }
    return {};
}

QColor line_colour(const message_summary& s) {
    // The first match wins: an urgent message that has also expired is red, whatever its own
    // colour number.
    if (s.flags & flag_urgent) return QColor(255, 0, 0);
    if (s.flags & flag_transient) return highlight_colour();
    if (s.flags & flag_expired) return QColor(128, 128, 128);
    return display_colour(s.colour);
}


void FolderLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked, so the delegate must be used directly on a FolderListModel, without a
    // proxy model between.
    const auto* model = static_cast<const FolderListModel*>(index.model());
    const message_summary* s = model ? model->summary(index.row()) : nullptr;
    if (!s) return;
    p->save();
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    // Selected lines are shown inverted.
    QColor text = line_colour(*s);
    if (!text.isValid()) text = option.palette.color(QPalette::Text);
    // The highlight's text colour replaces the line's own, so an urgent line is not red while
    // selected.
    if (selected) {
        p->fillRect(r, option.palette.color(QPalette::Highlight));
        text = option.palette.color(QPalette::HighlightedText);
    }
    int x = r.left() + layout_.pictures;
    int y = r.top() + (r.height() - picture_size) / 2;
    int shown = 0;
    for (status_kind k : status_pictures_for(s->flags)) {
        // Stops before a fifth picture. Four pictures at 17 pixels each take 68, which is where
        // the sender column begins by default.
        if (shown++ == pictures_shown) break;
        p->drawPixmap(x, y, status_pixmap(k, picture_size));
        x += picture_size + 1;
    }
    p->setPen(text);
    p->setFont(option.font);
    auto column = [&](int from, int to, const QString& t) {
        // Leaves two pixels free on each side: 68 to 260 gives a cell at 70, 188 wide. The max
        // keeps the width from going negative when columns lie closer than four pixels.
        QRect cell(r.left() + from + 2, r.top(), std::max(0, to - from - 4), r.height());
        p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(t, Qt::ElideRight, cell.width()));
    };
    column(layout_.sender, layout_.subject, from_ansi(sender_text(*s)));
    // The index keeps 35 characters of a subject: a full one may have been
    // cut there, which the ellipsis shows.
    QString subject = from_ansi(s->subject.view());
    if (s->subject.view().size() >= s->subject.capacity) subject += QChar(0x2026);
    column(layout_.subject, layout_.date, subject);
    // The date may use the rest of a row wider than the layout.
    column(layout_.date, std::max(layout_.end, r.width()), from_ansi(s->date_text.view()));
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(text, 1, Qt::DotLine));
        // drawRect's outline reaches one pixel beyond the rectangle's width and height, so it is
        // shrunk to stay inside the row.
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    p->restore();
}

QSize FolderLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // A font taller than the set height wins: at a font height of 20 a line is 22 high, not 18.
    return {layout_.end, std::max(height_, option.fontMetrics.height() + 2)};
}

}  // namespace dm::ui
