// Extracting messages to text files (folder window command 154). With one
// message selected, one file name is asked for. With several, the dialog
// EXTRACT offers "Extract them all to a single file" (each message
// followed by "\n-- End --\n"), "To separate files, asking for names for
// each", "To separate files, creating unique names" (the first name is
// asked; each further one takes the previous name with its extension
// replaced by that extension read as a number plus 1, in three digits: a
// name without extension gets ".000"; names of files that exist are passed
// over unless Append was chosen) and "Append data when files already
// exist". A file that cannot be created gives error 179.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/message_summary.h"
#include "store/extract_name.h"

namespace Ui {
class EXTRACT;
}

namespace dm::ui {

enum class extract_mode { single_file, ask_each, unique_names };
struct extract_choice {
    extract_mode mode = extract_mode::single_file;
    bool append = false;
};

class ExtractDialog : public QDialog {
public:
    explicit ExtractDialog(QWidget* parent = nullptr);
    ~ExtractDialog() override;
    extract_choice choice() const;

private:
    std::unique_ptr<Ui::EXTRACT> ui_;
};

// Asks for the name of a file to write with the program's file dialog,
// proposing `suggested` (ANSI); empty for Cancel.
std::string ask_save_file_name(const std::string& suggested = {});

// The whole command over the given messages of an open folder; answers
// the number of messages written.
int extract_messages(QWidget* parent, const std::vector<const message_summary*>& messages, int folder);

}  // namespace dm::ui
