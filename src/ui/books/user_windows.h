// The user list (ULIST, caption string 43 "User Lookup"): a search over the
// installation's users (and, with a network module, its groups) whose name
// or full name matches; and the logged-in users (LLIST, caption string 56
// "Current logins"), to whom "&Send" leaves a one-line network message.
// Both paste the chosen names into the field used before (Paste or a
// double click).
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "addressing/network_message.h"
#include "addressing/user_directory.h"
#include "ui/kit/window.h"

class QMdiArea;
class QTreeWidget;
namespace Ui {
class ULIST;
class LLIST;
}

namespace dm::ui {

class UserList : public QWidget {
    Q_OBJECT
public:
    explicit UserList(QWidget* parent = nullptr);
    ~UserList() override;
    QTreeWidget* list() const { return list_; }
    void search();

private:
    std::unique_ptr<Ui::ULIST> ui_;
    QTreeWidget* list_ = nullptr;
    std::vector<user_row> rows_;
};

class LoginList : public QWidget {
    Q_OBJECT
public:
    explicit LoginList(QWidget* parent = nullptr);
    ~LoginList() override;
    QTreeWidget* list() const { return list_; }
    void refresh();
    // Sends text to every selected user; false when nothing was sent.
    bool send(const std::string& text);

private:
    std::unique_ptr<Ui::LLIST> ui_;
    QTreeWidget* list_ = nullptr;
    std::vector<login_row> rows_;
};

void open_user_list(QMdiArea* area);
void open_login_list(QMdiArea* area);

}  // namespace dm::ui
