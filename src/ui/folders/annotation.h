// The annotation dialog ANN ("Message Annotation", annotate_proc) edits
// the note kept with a message (store/annotation.h names its file): the
// file is read as it stands (line ends CR LF stay), and OK writes the text
// back the same way.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <string_view>

#include "store/annotation.h"

class QPlainTextEdit;
namespace Ui {
class ANN;
}

namespace dm::ui {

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
