#include "ui/folders/annotation.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "mime/oem.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "ui/kit/ansi_text.h"
#include "display/reader_lines.h"
#include "ui_ANN.h"

namespace dm::ui {
namespace {

// Whether text holds a character beyond ASCII written as UTF-8 throughout.
bool is_utf8_text(std::string_view t) {
    bool beyond_ascii = false;
    for (unsigned char c : t) beyond_ascii = beyond_ascii || c >= 0x80;
    return beyond_ascii && display_text(t, false) == t;
}

}  // namespace

AnnotationDialog::AnnotationDialog(const std::string& path, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ANN>()), path_(path) {
    ui_->setupUi(this);
    std::string bytes = read_file(path).value_or("");
    utf8_ = is_utf8_text(bytes);
    // The file as it stands; its CR LF line ends are the edit field's own.
    std::string shown = display_text(bytes, false);
    QString text = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    editor()->setPlainText(text);
    connect(ui_->id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

AnnotationDialog::~AnnotationDialog() = default;

QPlainTextEdit* AnnotationDialog::editor() const { return ui_->id_101; }

bool AnnotationDialog::save() const {
    QString text = editor()->toPlainText();
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // Notes other copies of the program read are in the ANSI set; a note
    // that already was UTF-8, or holds characters ANSI lacks, stays UTF-8.
    bool needs_utf8 = utf8_;
    for (QChar c : text)
        if (unicode_to_ansi(c.unicode()) < 0) needs_utf8 = true;
    std::string bytes = needs_utf8 ? text.toStdString() : to_ansi(text);
    return write_file_atomic(path_, bytes, 0600);
}

bool annotate_message(const std::string& path, QWidget* parent) {
    AnnotationDialog d(path, parent);
    if (d.exec() != QDialog::Accepted) return false;
    return d.save();
}

}  // namespace dm::ui
