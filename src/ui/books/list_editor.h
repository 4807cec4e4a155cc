// The list editor (DLIST, dlist_proc): the title, the To: field shown
// instead of the addresses, the reply address, the addresses one per line,
// and the confirmation, urgency and signature options of one list file.
// S&ave writes the whole file and closes; when someone changed the file
// since the editor read it, the user is asked before it is overwritten.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "addressing/distribution_list.h"
#include "ui/kit/window.h"

class QMdiArea;
namespace Ui {
class DLIST;
}

namespace dm::ui {

constexpr int id_dlist_save = 151;
constexpr int id_dlist_cancel = 152;

class ListEditor : public QWidget {
    Q_OBJECT
public:
    explicit ListEditor(std::string path, QWidget* parent = nullptr);
    ~ListEditor() override;
    const std::string& path() const { return path_; }
    Ui::DLIST& form() { return *ui_; }
    // Writes the list (asking first when it changed meanwhile); false when
    // the user kept the editor open instead.
    bool save();
    // The list as the fields show it.
    list_contents shown_list() const;

private:
    long proc(handle h, unsigned msg, wparam w, lparam l);

    std::unique_ptr<Ui::DLIST> ui_;
    std::string path_;
    list_contents list_;
    file_version version_;
    handle handle_ = no_window;
};

ListEditor* open_list_editor(QMdiArea* area, const std::string& path);

}  // namespace dm::ui
