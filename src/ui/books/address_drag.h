// Dragging names and addresses out of the address books, the list manager,
// the user lists and the MHS directory into the fields of other windows.
// The drag carries the texts Paste would put in (ANSI), and for address
// book rows also the book and its entry numbers, so that a drop on another
// book copies the entries and a drop on message text with Alt held gives
// each entry's full details. A field that accepts such drops takes them
// as Paste does: after ", " in a single-line field (up to 179 characters,
// warning 17 past it), one per line in message text.
#pragma once

#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

class QMimeData;

namespace dm::ui {

constexpr const char* address_items_mime = "application/x-dovrel-address-items";

// The drag's data for these texts; plain text too, for other programs.
QMimeData* address_items_data(const std::vector<std::string>& items);
std::vector<std::string> address_items_of(const QMimeData* data);

// Lets a single-line field or a message text take dropped names and
// addresses.
void accept_address_drops(QWidget* field);

// A list whose selected rows can be dragged as address texts.
class AddressDragList : public QTreeWidget {
public:
    explicit AddressDragList(QWidget* parent = nullptr);
    // The texts of the selected rows.
    std::function<std::vector<std::string>()> selected_items;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
};

}  // namespace dm::ui
