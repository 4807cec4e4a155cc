// Annotations: a note the user keeps with a message, in a file of the home
// mailbox directory named "A" followed by the message file's name from its
// second character on, with the extension .DMN (the message 12345678.CNM
// has the note A2345678.DMN). The dialog ANN ("Message Annotation",
// annotate_proc) edits it: the file is read as it stands (line ends CR LF
// stay), and OK writes the text back the same way.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <string_view>

class QPlainTextEdit;
namespace Ui {
class ANN;
}

namespace dm::ui {

// The note file's name for a message file name; empty when the message
// has no file name.
std::string annotation_file_name(std::string_view message_file_name);
// Its path in the home mailbox directory.
std::string annotation_path(std::string_view message_file_name);

class AnnotationDialog : public QDialog {
public:
    explicit AnnotationDialog(const std::string& path, QWidget* parent = nullptr);
    ~AnnotationDialog() override;
    // Writes the text to the file (lines ended by CR LF); false when it
    // cannot be written.
    bool save() const;
    QPlainTextEdit* editor() const;

private:
    std::unique_ptr<Ui::ANN> ui_;
    std::string path_;
    bool utf8_ = false;  // the file held UTF-8 text
};

// Edits the note at path; true when OK wrote it.
bool annotate_message(const std::string& path, QWidget* parent = nullptr);

}  // namespace dm::ui
