// The find dialog of a folder window, FFIND: a search text of at most 19
// characters, "Search message headers only", "Mark all matching
// messages". The matching itself is the store's (store/message_search.h).
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "store/message_search.h"

namespace Ui {
class FFIND;
}

namespace dm::ui {

struct find_request {
    std::string text;  // ANSI, as typed
    bool headers_only = false;
    bool mark_all = false;
};

class FindDialog : public QDialog {
public:
    FindDialog(const find_request& last, QWidget* parent = nullptr);
    ~FindDialog() override;
    find_request request() const;

private:
    std::unique_ptr<Ui::FFIND> ui_;
};

// Runs FFIND; nullopt for Cancel or an empty text.
std::optional<find_request> ask_find(const find_request& last, QWidget* parent = nullptr);

}  // namespace dm::ui
