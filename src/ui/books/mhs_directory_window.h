// The MHS directory window (XRT, caption string 52 "MHS Directory
// Service"): the records of the MHS directory-service file in file order,
// each row its name ("???" when empty), description and phone, and the
// selected record's details below. Paste, a double click or a drag puts
// "MHS:" and each selected record's MHS address into the field used
// before. No directory file: the window opens empty.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "addressing/mhs_directory.h"

class QMdiArea;
class QTreeWidget;
namespace Ui {
class XRT;
}

namespace dm::ui {

constexpr int id_xrt_paste = 104;
constexpr int str_mhs_directory_caption = 52;

class MhsDirectoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit MhsDirectoryWindow(std::string path, QWidget* parent = nullptr);
    ~MhsDirectoryWindow() override;
    QTreeWidget* list() const { return list_; }
    // The texts Paste gives for the selected rows: "MHS:" and the address.
    std::vector<std::string> selected_addresses() const;
    QString details_text(int pane) const;

private:
    void show_details();

    std::unique_ptr<Ui::XRT> ui_;
    QTreeWidget* list_ = nullptr;
    std::vector<mhs_directory_entry> entries_;
};

// Opens the window on the installation's directory file, or activates it.
MhsDirectoryWindow* open_mhs_directory(QMdiArea* area, const std::string& path = mhs_directory_path());

}  // namespace dm::ui
