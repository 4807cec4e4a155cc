/*
 * Shows the records of a directory file and gives their addresses to other windows. The file is
 * read once, when the window is constructed, into entries_, and one row is added for each record
 * in the same order, so a row number serves as an index into entries_. Moving the current row
 * refreshes the detail labels, while paste, double click and drag all take their texts from
 * selected_addresses.
 */
#include "ui/books/mhs_directory_window.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "platform/host.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "ui/books/address_drag.h"
#include "ui/books/book_text.h"
#include "ui/books/list_type_ahead.h"
#include "ui/books/paste_target.h"
#include "ui/books/window_placement.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_windows.h"
#include "ui_XRT.h"

namespace dm::ui {
namespace {

// The name is shown to 30 characters, the address in the details to 50.
constexpr int shown_name = 30;
constexpr int shown_address = 50;

// The text is converted first and cut afterwards, so n counts displayed characters.
QString cut(const std::string& oem, int n) { return from_oem(oem).left(n); }

}  // namespace

MhsDirectoryWindow::MhsDirectoryWindow(std::string path, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::XRT>()), entries_(read_mhs_directory(path)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("XRT"));
    ui_->setupUi(this);
    setWindowTitle(QString::fromStdString(
        string_table_text(str_mhs_directory_caption).value_or("MHS Directory Service")));

    auto* list = new AddressDragList(this);
    // The drag asks for the addresses through this callback, so it carries the same texts as
    // Paste.
    list->selected_items = [this] { return selected_addresses(); };
    list_ = list;
    list_->setObjectName(QStringLiteral("list"));
    list_->setColumnCount(3);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Phone")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->header()->resizeSection(0, 200);
    add_type_ahead(list_);
    ui_->list_place->addWidget(list_);
    setFocusProxy(list_);
    // Nothing may sort or remove rows without doing the same to entries_, as selected_addresses
    // and show_details look records up by row.
    for (const mhs_directory_entry& e : entries_)
        new QTreeWidgetItem(list_, {e.name.empty() ? QStringLiteral("???") : cut(e.name, shown_name),
                                    from_oem(e.description), from_oem(e.phone)});

    auto paste = [this] {
        auto items = selected_addresses();
        if (!items.empty() && !paste_items(this, items)) current_host().beep();
    };
    connect(ui_->id_104, &QPushButton::clicked, this, paste);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        auto items = selected_addresses();
        if (!items.empty() && !paste_items_or_new_message(this, items)) current_host().beep();
    });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { show_details(); });
    // The help file is not part of the program.
    ui_->id_10->setEnabled(false);
    connect(ui_->id_2, &QPushButton::clicked, this, [this] {
        close_document_window(this);
    });
    // "Select &all" of the main window selects every row.
    auto* all = new QAction(this);
    all->setObjectName(QStringLiteral("cmd_%1").arg(cmd_select_all));
    connect(all, &QAction::triggered, list_, &QTreeWidget::selectAll);
    addAction(all);
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    // An empty list raises no currentItemChanged, so the labels are cleared by this direct call.
    show_details();
}

MhsDirectoryWindow::~MhsDirectoryWindow() = default;

// Walks the rows from the top, so the result is in file order whatever order the rows were clicked
// in. The address is given in full, not cut to shown_address; a record with the address A@B gives
// "MHS:A@B".
std::vector<std::string> MhsDirectoryWindow::selected_addresses() const {
    std::vector<std::string> out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected())
            out.push_back(to_ansi(from_oem("MHS:" + entries_[static_cast<std::size_t>(i)].address)));
    return out;
}

// The pane must be 0, 1 or 2, since it indexes the label array directly.
QString MhsDirectoryWindow::details_text(int pane) const {
    QLabel* labels[] = {ui_->id_201, ui_->id_202, ui_->id_203};
    return labels[pane]->text();
}

void MhsDirectoryWindow::show_details() {
    // Without a current item the index is -1, and the three labels are cleared.
    int row = list_->indexOfTopLevelItem(list_->currentItem());
    if (row < 0) {
        for (QLabel* l : {ui_->id_201, ui_->id_202, ui_->id_203}) l->clear();
        return;
    }
    const mhs_directory_entry& e = entries_[static_cast<std::size_t>(row)];
    ui_->id_201->setText(cut(e.name, shown_name) + QChar('\n') + from_oem(e.description));
    ui_->id_202->setText(QStringLiteral("Ph: ") + from_oem(e.phone));
    ui_->id_203->setText(cut(e.address, shown_address) + QChar('\n') + from_oem(e.short_name));
}

// The path matters only when a new window is made; a window already open in the area is activated
// and keeps the records it read. Without an area there is nothing to search, so a new window is
// created.
MhsDirectoryWindow* open_mhs_directory(QMdiArea* area, const std::string& path) {
    if (area)
        for (QMdiSubWindow* sub : area->subWindowList())
            if (auto* w = qobject_cast<MhsDirectoryWindow*>(sub->widget())) {
                area->setActiveSubWindow(sub);
                return w;
            }
    auto* w = new MhsDirectoryWindow(path);
    add_placed_window(area, w, settings().directory_geometry);
    return w;
}

}  // namespace dm::ui
