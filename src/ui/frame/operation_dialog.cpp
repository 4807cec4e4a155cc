#include "ui/frame/operation_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "platform/fs.h"
#include "ui/controls/gauge.h"
#include "ui/kit/ansi_text.h"
#include "ui_CPW.h"

namespace dm::ui {
namespace {
constexpr int id_stop = 2;
constexpr int id_folder_name = 101;
constexpr int id_gauge_place = 102;
constexpr int id_gauge = 103;
constexpr long gauge_limit = 0xFFFF;
}  // namespace

OperationDialog::OperationDialog(QWidget* parent, operation_kind kind, const std::string& path)
    : QDialog(parent), kind_(kind) {
    Ui::CPW form;
    form.setupUi(this);
    if (kind == operation_kind::rebuild_index) setWindowTitle(QStringLiteral("Rebuilding folder index..."));
    form.id_101->setText(from_ansi(std::string(file_name_part(path))));
    connect(form.id_2, &QPushButton::clicked, this, &OperationDialog::reject);
    setWindowModality(Qt::ApplicationModal);
    show();
    gauge_ = gauge_create(this, id_gauge_place, id_gauge);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

OperationDialog::~OperationDialog() { QApplication::restoreOverrideCursor(); }

void OperationDialog::set_progress(long done, long total) {
    if (!gauge_ || total <= 0) return;
    // The gauge holds 16 bits: a bigger folder is shown in proportion.
    long scale = total > gauge_limit ? total / gauge_limit + 1 : 1;
    long position = std::min(done, total) / scale;
    gauge_->set(static_cast<unsigned>(position < 0 ? 0 : position), static_cast<unsigned>(total / scale));
}

// "Stop", Escape and the close button: the operation gives up at its next
// yield and its progress ends this dialog.
void OperationDialog::reject() { operations().request_abort(); }

}  // namespace dm::ui
