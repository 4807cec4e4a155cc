/*
 * Keeps trays and folders in one flat vector of records, where depth alone carries the tree: the
 * members of an open tray follow it directly, one level deeper. The command buttons and the list's
 * messages arrive in folman_proc, which calls the command methods; the Special popup calls special
 * directly. Commands that alter trays or folders change the stored files first and the lines
 * after, either by patching the vector or by a reload that reads the trays anew. Row numbers hold
 * only until the next such change. A folder listener refreshes the counts of a line when a folder
 * header is written.
 */
#include "ui/folders/folder_manager.h"

#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/folder_check.h"
#include "store/folder_file.h"
#include "store/selector_items.h"
#include "store/tray.h"
#include "ui/kit/ansi_text.h"
#include "ui/folders/folder_commands.h"
#include "ui/folders/folder_list_view.h"
#include "ui/kit/fonts.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/kit/pictures.h"
#include "ui/folders/selector_dialog.h"
#include "ui_FOLMAN.h"
#include "ui_OK.h"

namespace dm::ui {
namespace {

constexpr int msg_folder_inconsistent = 271;
constexpr int msg_item_cut = 257;
constexpr int msg_not_a_folder = 278;
constexpr int msg_delete_folder = 286;
constexpr int msg_delete_tray = 287;
constexpr int list_special = 180;
constexpr int event_open_item = 5;
constexpr int event_new_item = 7;
constexpr int indent_per_depth = 10;

// Goes by the file extension alone, in either case; the disk is not consulted.
bool is_directory_folder(const item_record& r) { return iequals(extension_of(r.file_name), ".MAI"); }

// Gives for example "12/3" for 12 messages with 3 unread. A count of 0 gives an empty text, which
// paint takes as a sign to reserve no room at the right.
std::string counts_text(const item_record& r) {
    if (r.count == 0) return {};
    return std::to_string(r.count) + "/" + std::to_string(r.unread);
}

}  // namespace

void ItemListModel::set_items(std::vector<item_record> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

// Repaints one line without a reset, so selection and scroll position survive. A row out of range,
// such as -1, is ignored.
void ItemListModel::changed(int row) {
    if (row >= 0 && row < rowCount()) emit dataChanged(index(row), index(row));
}

// For callers that have edited the vector through items(). A reset makes the view drop its current
// index and selection, so a caller that wants a current line must set it again afterwards.
void ItemListModel::reset() {
    beginResetModel();
    endResetModel();
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    // To Qt this is a flat list, so no row has children; the tree exists only in the depth of the
    // records.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= rowCount()) return {};
    const item_record& r = items_[static_cast<std::size_t>(index.row())];
    // ItemLineDelegate reads the records itself and does not use this text; any other role gets an
    // empty value.
    if (role == Qt::DisplayRole) return from_ansi(shown_title(r));
    return {};
}

// Draws a whole line itself: background, picture, title, counts and focus frame. The index must
// come directly from an ItemListModel, because the cast below is unchecked; a proxy model in
// between would break it.
void ItemLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const ItemListModel*>(index.model());
    if (!model || index.row() >= model->rowCount()) return;
    const item_record& r = model->items()[static_cast<std::size_t>(index.row())];
    p->save();
    QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    QColor text = option.palette.color(QPalette::Text);
    // Unread messages win over the navy of a directory folder, and a tray is never green. The
    // selection below overrides both colours.
    if (r.unread > 0 && !r.is_tray()) text = QColor(0, 128, 0);
    else if (is_directory_folder(r)) text = QColor(0, 0, 128);
    if (selected) {
        p->fillRect(rect, option.palette.color(QPalette::Highlight));
        text = option.palette.color(QPalette::HighlightedText);
    }
    // In a tree a record of depth 3 has its picture at 2 + 10 * 3 = 32 pixels from the left and
    // its title 20 further, at 52. Without the tree flag the depth is ignored.
    int x = rect.left() + 2 + (tree_ ? indent_per_depth * std::max(0, r.depth) : 0);
    item_picture pic = !r.is_tray() ? item_picture::folder
                       : (r.flags & item_expanded) ? item_picture::tray_open
                                                   : item_picture::tray_closed;
    item_icon(pic).paint(p, QRect(x, rect.top() + (rect.height() - 16) / 2, 16, 16));
    x += 20;
    p->setPen(text);
    QString counts = from_ansi(counts_text(r));
    int counts_width = counts.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(counts) + 6;
    // The title gives up the width of the counts and is elided to what remains, so the two texts
    // do not overlap. The width is held at 0 when a deep indent or a narrow window leaves no room.
    QRect title_rect(x, rect.top(), std::max(0, rect.right() - x - counts_width), rect.height());
    p->drawText(title_rect, Qt::AlignLeft | Qt::AlignVCenter,
                option.fontMetrics.elidedText(from_ansi(shown_title(r)), Qt::ElideRight, title_rect.width()));
    if (!counts.isEmpty())
        p->drawText(QRect(rect.left(), rect.top(), rect.width() - 4, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                    counts);
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(text, 1, Qt::DotLine));
        p->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    p->restore();
}

QSize ItemLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // At least 18 pixels, so that the 16 pixel picture keeps one pixel above and below; a font 20
    // pixels high gives 22.
    return {200, std::max(18, option.fontMetrics.height() + 2)};
}

// Gives nullptr when the widget behind the handle is not a folder manager, so callers must test
// the result.
FolderManager* folder_manager_of(handle h) { return qobject_cast<FolderManager*>(window_widget(h)); }

// The order of the steps matters. The window is registered before the list is created, because the
// list talks to its nearest registered ancestor, and the list is announced only at the end, when
// model, font and menu are in place.
FolderManager::FolderManager(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::FOLMAN>()) {
    setObjectName(QStringLiteral("FOLMAN"));
    // Closing the window also destroys it, so a pointer to it must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    std::string title = string_table_text(83).value_or("");
    setWindowTitle(from_ansi(title.empty() ? std::string("Folders") : title));
    handle_ = register_window(this, "FOLMAN", [this](handle h, unsigned msg, wparam w, lparam l) {
        return folman_proc(h, msg, w, l);
    });
    ui_->setupUi(this);
    model_ = new ItemListModel(this);
    list_ = new ListControl(id_folman_list, list_multiple_selection, false, this);
    list_->setModel(model_);
    list_->setItemDelegate(new ItemLineDelegate(true, this));
    // The folder manager's own font (settings field 81), when one is chosen.
    const font_description& font = settings().folder_manager_font;
    if (!font.face.empty() || font.height != 0) list_->setFont(font_create(font));
    ui_->list_place->addWidget(list_);
    // The buttons reach the window procedure as the commands of their numbers.
    const std::pair<QPushButton*, int> commands[] = {{ui_->id_101, id_folman_open},
                                                     {ui_->id_102, id_folman_new},
                                                     {ui_->id_103, id_folman_rename},
                                                     {ui_->id_104, id_folman_delete},
                                                     {ui_->id_105, id_folman_check}};
    for (auto [b, id] : commands)
        connect(b, &QPushButton::clicked, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    special_menu_ = new QMenu(this);
    special_menu_->setObjectName(QStringLiteral("special_menu"));
    auto texts = resources().read_list(list_special).value_or(std::vector<std::string>{});
    // Stands in entry by entry, when the resource list cannot be read, is too short or has an
    // empty text. The order must match folman_special, since the loop index is cast to that type
    // when an entry is chosen.
    const char* fallback[] = {"&Reindex selected folders", "&Compress selected folders now", "Cu&t selected item",
                              "&Paste item into this tray", "C&lose"};
    for (int i = 0; i < 5; ++i) {
        std::string t = static_cast<std::size_t>(i) < texts.size() && !texts[static_cast<std::size_t>(i)].empty()
                            ? texts[static_cast<std::size_t>(i)]
                            : fallback[i];
        QAction* a = special_menu_->addAction(from_ansi(t));
        a->setObjectName(QStringLiteral("special_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { special(static_cast<folman_special>(i)); });
    }
    QPushButton* special_button = ui_->id_106;
    connect(special_button, &QPushButton::clicked, this, [this, special_button] {
        // Opens the popup at the lower left corner of the button, in screen coordinates.
        special_menu_->popup(special_button->mapToGlobal(QPoint(0, special_button->height())));
    });
    listener_ = add_folder_listener([this](host_notice what, std::string_view arg) {
        if (what == host_notice::folder_header_written) refresh_line(std::string(arg));
    });
    resize(420, 340);
    // Makes the list send its created message, which folman_proc answers with the first reload.
    // That needs list_ and model_ to be set.
    list_->announce_created();
}

FolderManager::~FolderManager() {
    // The listener and the window procedure both capture this, so both must be withdrawn before
    // the object goes.
    remove_folder_listener(listener_);
    unregister_window(handle_);
}

void FolderManager::closeEvent(QCloseEvent* e) {
    closed_ = true;
    QWidget::closeEvent(e);
}

const std::vector<item_record>& FolderManager::items() const { return model_->items(); }

// Answers 1 for a message it has handled and 0 for the rest. For the list's key message this
// answer tells the list whether the key has been used up; only Delete is.
long FolderManager::folman_proc(handle, unsigned msg, wparam w, lparam l) {
    switch (msg) {
        case msg_list_created:
            reload();
            return 1;
        case msg_command:
            switch (static_cast<int>(w)) {
                case id_folman_open: open_item(current_row()); return 1;
                case id_folman_new: new_item(); return 1;
                case id_folman_rename: rename_item(); return 1;
                case id_folman_delete: delete_items(); return 1;
                case id_folman_check: check_item(); return 1;
            }
            return 0;
        case msg_list_activated:
            open_item(static_cast<int>(w));
            return 1;
        case msg_list_key:
            if (static_cast<int>(w) == Qt::Key_Delete) {
                delete_items();
                return 1;
            }
            return 0;
        case msg_folman_refresh_line:
            // The lparam is a pointer to a zero-terminated path, read only during the call; a null
            // pointer is accepted and does nothing.
            if (l) refresh_line(reinterpret_cast<const char*>(l));
            return 1;
        case msg_folder_reload:
            reload();
            return 1;
        case msg_close:
            close();
            return 1;
    }
    return 0;
}

// Falls back on the topmost selected line when the list has no current one, and gives -1 when
// nothing is selected either. Callers must check for -1 before indexing.
int FolderManager::current_row() const {
    QModelIndex i = list_->currentIndex();
    if (i.isValid()) return i.row();
    std::vector<int> rows = list_->selected_rows();
    return rows.empty() ? -1 : rows.front();
}

void FolderManager::set_current_row(int row) {
    QModelIndex i = model_->index(row);
    list_->setCurrentIndex(i);
    // Leaves this line as the only selected one, so that a command working on chosen_rows
    // afterwards takes it alone.
    list_->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
}

std::optional<item_record> FolderManager::item_at(const QPoint& global) const {
    // indexAt expects coordinates of the viewport, not of the list widget around it.
    QModelIndex i = list_->indexAt(list_->viewport()->mapFromGlobal(global));
    if (!i.isValid()) return std::nullopt;
    return model_->items()[static_cast<std::size_t>(i.row())];
}

// Walks up from the row to the nearest tray one level less deep. With depths 0, 1, 1, 2 and row 3,
// the line at row 2 has depth 1 and is the holder if it is a tray. Depth 0 and a row out of range
// give the main tray.
std::string FolderManager::holding_tray(int row) const {
    const auto& items = model_->items();
    if (row < 0 || row >= static_cast<int>(items.size())) return home_path(main_tray_name);
    int depth = items[static_cast<std::size_t>(row)].depth;
    for (int r = row - 1; r >= 0 && depth > 0; --r) {
        const item_record& above = items[static_cast<std::size_t>(r)];
        if (above.depth == depth - 1 && above.is_tray()) return home_path(above.file_name);
    }
    return home_path(main_tray_name);
}

// A closed tray at the current row does not count as the target: its holder is returned, since a
// line inserted below a closed tray would have no visible parent. At depth 0 the search for a
// parent row does not run and the main tray is returned with -1.
std::pair<std::string, int> FolderManager::current_tray() const {
    int row = current_row();
    const auto& items = model_->items();
    if (row >= 0 && row < static_cast<int>(items.size())) {
        const item_record& r = items[static_cast<std::size_t>(row)];
        if (r.is_tray() && (r.flags & item_expanded)) return {home_path(r.file_name), row};
        std::string holder = holding_tray(row);
        int depth = r.depth;
        for (int up = row - 1; up >= 0 && depth > 0; --up)
            if (items[static_cast<std::size_t>(up)].depth == depth - 1) return {holder, up};
    }
    return {home_path(main_tray_name), -1};
}

// Gives the row after the last line below this one. With depths 0, 1, 2, 1, 0, row 1 gives 3 and
// row 0 gives 4; a folder or closed tray gives row + 1. The row must be valid, as it is not
// checked.
int FolderManager::subtree_end(int row) const {
    const auto& items = model_->items();
    int depth = items[static_cast<std::size_t>(row)].depth;
    int end = row + 1;
    while (end < static_cast<int>(items.size()) && items[static_cast<std::size_t>(end)].depth > depth) ++end;
    return end;
}

// Opens or closes a tray in the list. The row itself stays where it is, but the rows below it
// shift, so row numbers taken earlier for them are no longer good.
void FolderManager::expand(int row, bool open) {
    auto& items = model_->items();
    item_record& tray = items[static_cast<std::size_t>(row)];
    int end = subtree_end(row);
    // The shown members go in both cases, so opening a tray that is already open does not double
    // its lines. The reference to the tray survives, since only elements behind it are erased.
    items.erase(items.begin() + row + 1, items.begin() + end);
    if (open) {
        tray.flags |= item_expanded;
        std::vector<item_record> members = tray_members(tray);
        // The insertion may move the vector's storage, so the tray reference must not be used
        // after this.
        items.insert(items.begin() + row + 1, members.begin(), members.end());
    } else {
        tray.flags &= ~item_expanded;
    }
    model_->reset();
    set_current_row(row);
}

// Toggles a tray, or opens the window of a folder. The row is checked first, so an extension is
// asked only about a row that exists, and its veto stops both actions.
void FolderManager::open_item(int row) {
    const auto& items = model_->items();
    if (row < 0 || row >= static_cast<int>(items.size())) return;
    if (extension_event_vetoed(event_open_item, row)) return;
    item_record r = items[static_cast<std::size_t>(row)];
    if (r.is_tray()) {
        expand(row, !(r.flags & item_expanded));
        return;
    }
    open_folder_window(item_file_path(r), shown_title(r));
}

// Puts the item among the direct members of the tray at tray_row, which must be open, or at depth
// 0 when tray_row is -1. Siblings are taken to be in title order without regard to case: "Bravo"
// goes between "alpha" and "Mike", and an equal title goes after the existing one.
void FolderManager::insert_item(item_record item, int tray_row) {
    auto& items = model_->items();
    int depth = tray_row < 0 ? 0 : items[static_cast<std::size_t>(tray_row)].depth + 1;
    item.depth = depth;
    int at = tray_row + 1;
    int end = tray_row < 0 ? static_cast<int>(items.size()) : subtree_end(tray_row);
    std::string key = ascii_upper(shown_title(item));
    while (at < end) {
        const item_record& here = items[static_cast<std::size_t>(at)];
        if (here.depth == depth) {
            // Special and shared siblings end the search whatever their titles, so the new item is
            // placed ahead of the first of them.
            if (here.flags & (item_special | item_shared)) break;
            if (ascii_upper(shown_title(here)) > key) break;
            // Steps over the members of an open sibling as well, so the item cannot land inside
            // another tray's lines.
            at = subtree_end(at);
        } else {
            ++at;
        }
    }
    items.insert(items.begin() + at, item);
    model_->reset();
    set_current_row(at);
}

// Creates the file, enters it in the tray file and only then adds the line; a failure at any step
// returns without touching the list.
void FolderManager::new_item() {
    if (extension_event_vetoed(event_new_item, 0)) return;
    auto answer = ask_name(true, {}, {}, this);
    if (!answer) return;
    // Taken after the name dialog, so that tray_row fits the list as it stands when the line is
    // inserted.
    auto [tray_path, tray_row] = current_tray();
    item_record item;
    if (answer->tray) {
        auto name = create_tray(answer->title, file_name_part(tray_path), answer->file_name);
        if (!name) return;
        item.file_name = *name;
    } else {
        std::string name;
        if (answer->file_name.empty()) {
            auto n = new_item_name(identity().home_dir, "FOLD", ".DMM");
            if (!n) return;
            name = *n;
        } else {
            name = ascii_upper(answer->file_name) + ".DMM";
        }
        // The tests run from left to right, so a folder is created only under a plain name that is
        // not yet taken. Bad name, existing file and failed creation share one error.
        if (!is_plain_file_name(name) || file_exists(home_path(name)) || !create_folder(home_path(name), answer->title)) {
            current_host().error(223, name);
            return;
        }
        item.file_name = name;
    }
    if (!append_to_tray(tray_path, item.file_name)) return;
    fill_counts(item);
    insert_item(item, tray_row);
}

// Works on one line, the current one, even when several are selected. Shared items are refused
// with a beep.
void FolderManager::rename_item() {
    int row = current_row();
    if (row < 0) return;
    item_record r = model_->items()[static_cast<std::size_t>(row)];
    if (r.flags & item_shared) {
        current_host().beep();
        return;
    }
    auto answer = ask_name(false, shown_title(r), {}, this);
    if (!answer) return;
    if (!retitle_selector_file(selector_type::folder, r, answer->title, answer->file_name)) return;
    item_record& live = model_->items()[static_cast<std::size_t>(row)];
    // Keeps the old extension: "work" typed for FOLD1.DMM gives WORK.DMM. An empty file name in
    // the answer leaves the name as it was.
    if (!answer->file_name.empty()) live.file_name = ascii_upper(answer->file_name) + ascii_upper(extension_of(r.file_name));
    fill_counts(live);
    model_->changed(row);
}

// The selected rows in ascending order, or the current row when nothing is selected; empty when
// there is neither.
std::vector<int> FolderManager::chosen_rows() const {
    std::vector<int> rows = list_->selected_rows();
    if (rows.empty() && current_row() >= 0) rows.push_back(current_row());
    return rows;
}

// A single tray among the rows refuses the whole operation, and only the first one found is
// reported.
bool FolderManager::refuse_trays(const std::vector<int>& rows) {
    for (int row : rows) {
        const item_record& r = model_->items()[static_cast<std::size_t>(row)];
        if (r.is_tray()) {
            current_host().error(msg_not_a_folder, shown_title(r));
            return true;
        }
    }
    return false;
}

// Asks about each item separately; a refusal skips that item and goes on. Lines are not removed
// inside the loop, so the collected rows keep their meaning until the reload at the end.
void FolderManager::delete_items() {
    std::vector<int> rows = chosen_rows();
    bool changed = false;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        item_record r = model_->items()[static_cast<std::size_t>(*it)];
        if (r.flags & item_shared) {
            current_host().beep();
            continue;
        }
        if (r.is_tray()) {
            if (!current_host().question(msg_delete_tray, shown_title(r))) continue;
            // The delete call stands on the left of || on purpose: the other way round, one
            // earlier success would keep it from running for the remaining items.
            changed = delete_tray(r, holding_tray(*it)) || changed;
        } else {
            if (!current_host().question(msg_delete_folder, shown_title(r))) continue;
            if (handle open = find_folder_window(item_file_path(r)); open != no_window) {
                send_message(open, msg_close);
                // A window that is still there after the close message keeps its folder from being
                // deleted.
                if (find_folder_window(item_file_path(r)) != no_window) continue;
            }
            changed = delete_selector_file(selector_type::folder, r) || changed;
        }
    }
    if (changed) reload();
}

void FolderManager::check_item() {
    int row = current_row();
    if (row < 0) return;
    const item_record& r = model_->items()[static_cast<std::size_t>(row)];
    if (refuse_trays({row})) return;
    std::string text;
    // A directory folder is only tested for existence, giving 0 or 1 in place of a code from
    // check_folder. No text is set in that case, so the message comes from check_text.
    int code = is_directory_folder(r) ? (is_directory(item_file_path(r)) ? 0 : 1) : check_folder(item_file_path(r), &text);
    current_host().status({});
    if (code != check_consistent) {
        current_host().error(msg_folder_inconsistent, text.empty() ? check_text(code) : text);
        return;
    }
    QDialog ok(this);
    Ui::OK form;
    form.setupUi(&ok);
    connect(form.id_1, &QPushButton::clicked, &ok, &QDialog::accept);
    ok.exec();
}

void FolderManager::special(folman_special what) {
    switch (what) {
        case folman_special::reindex:
        case folman_special::compress: {
            // These two work on the whole selection, while cut and paste below work on the current
            // line.
            std::vector<int> rows = chosen_rows();
            if (rows.empty() || refuse_trays(rows)) return;
            for (int row : rows) {
                std::string path = item_file_path(model_->items()[static_cast<std::size_t>(row)]);
                // Other kinds of folder are passed over without a message.
                if (kind_of_folder(path) != folder_kind::message_file) continue;
                if (what == folman_special::reindex) {
                    // The rebuilt index replaces the one a window shows.
                    if (handle open = find_folder_window(path); open != no_window) {
                        send_message(open, msg_close);
                        if (find_folder_window(path) != no_window) continue;
                    }
                    (void)rebuild_index(path);  // reports its own failure
                } else {
                    (void)compress_folder(path, true);  // reports its own failure
                }
                // Runs after a failure too, so the line shows what the folder holds now.
                refresh_line(path);
            }
            return;
        }
        case folman_special::cut: {
            int row = current_row();
            if (row < 0) return;
            // A copy, because its title is still needed once the line may no longer be relied on,
            // and holding_tray must be asked while the line is still in the list.
            item_record r = model_->items()[static_cast<std::size_t>(row)];
            if (!cut_item(r, holding_tray(row))) {
                current_host().beep();
                return;
            }
            current_host().warning(msg_item_cut, shown_title(r));
            auto& items = model_->items();
            // Takes the visible members of an open tray out along with it; otherwise they would
            // appear to belong to the line above.
            items.erase(items.begin() + row, items.begin() + subtree_end(row));
            model_->reset();
            return;
        }
        case folman_special::paste: {
            // Into the selected tray, open or not; else the one holding the
            // selected item.
            auto [tray_path, tray_row] = current_tray();
            const int row = current_row();
            if (row >= 0 && row < static_cast<int>(model_->items().size()) &&
                model_->items()[static_cast<std::size_t>(row)].is_tray()) {
                tray_path = home_path(model_->items()[static_cast<std::size_t>(row)].file_name);
                tray_row = row;
            }
            // The record is fetched before pasting because it is needed afterwards to find or
            // build the line.
            auto waiting = clipboard_item();
            if (!waiting || !paste_item(tray_path)) {
                current_host().beep();
                return;
            }
            if (tray_row >= 0 && !(model_->items()[static_cast<std::size_t>(tray_row)].flags & item_expanded)) {
                // A closed tray opens to show where the item went.
                expand(tray_row, true);
                // expand has fetched the members after the paste, so the item is looked up among
                // them by file name; inserting it as below would show it twice.
                const auto& items = model_->items();
                for (int r = tray_row + 1; r < subtree_end(tray_row); ++r)
                    if (ascii_upper(items[static_cast<std::size_t>(r)].file_name) == ascii_upper(waiting->file_name))
                        set_current_row(r);
                return;
            }
            item_record item = *waiting;
            // Only one line is inserted, without members, so a tray that was open when cut must
            // come back marked as closed.
            item.flags &= ~item_expanded;
            fill_counts(item);
            insert_item(item, tray_row);
            return;
        }
        case folman_special::close:
            close();
            return;
    }
}

// Rebuilds the list from the main tray and opens again, by file name, the trays that were open.
// The position is kept by row number, not by item.
void FolderManager::reload() {
    // Open trays stay open.
    std::vector<std::string> open;
    for (const auto& r : model_->items())
        if (r.is_tray() && (r.flags & item_expanded)) open.push_back(ascii_upper(r.file_name));
    std::vector<item_record> items = load_main_tray();
    // Goes by index because the vector grows during the loop. Inserted members come next in turn,
    // so open trays inside open trays are opened as well.
    for (std::size_t i = 0; i < items.size(); ++i) {
        item_record& r = items[i];
        if (!r.is_tray() || std::find(open.begin(), open.end(), ascii_upper(r.file_name)) == open.end()) continue;
        if (r.depth > 16) continue;  // trays that hold each other open only so far
        r.flags |= item_expanded;
        std::vector<item_record> members = tray_members(r);
        // The reference r is invalid after this insertion, so it must stay the last step of the
        // pass.
        items.insert(items.begin() + static_cast<long>(i) + 1, members.begin(), members.end());
    }
    // Read before set_items, whose reset clears the current index.
    int row = current_row();
    model_->set_items(std::move(items));
    // Row 9 of a list that now has 6 lines becomes 5, and -1 becomes 0. An empty list is left out
    // because the upper bound would then be -1, below the lower one, which std::clamp does not
    // allow.
    if (model_->rowCount() > 0) set_current_row(std::clamp(row, 0, model_->rowCount() - 1));
}

// Does not stop at the first match, so each line showing the file is updated. Paths are compared
// without regard to case or kind of slash, and an equal file name alone is enough, whatever the
// directory.
void FolderManager::refresh_line(const std::string& path) {
    auto& items = model_->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string p = item_file_path(items[i]);
        if (iequals(to_slashes(p), to_slashes(path)) || iequals(file_name_part(p), file_name_part(path))) {
            fill_counts(items[i]);
            model_->changed(static_cast<int>(i));
        }
    }
}

}  // namespace dm::ui
