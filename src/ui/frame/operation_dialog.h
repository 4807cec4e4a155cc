// The dialog CPW ("Compressing folder...") that shows a long operation on a
// folder while it runs: the folder's name, a gauge of the work done and
// "Stop", which asks the operation to give up. It is modal to the
// application while it shows, with the wait cursor, and lets the events
// the operation pumps keep the windows painted.
#pragma once

#include <QDialog>
#include <string>

#include "platform/operations.h"

namespace dm::ui {

class Gauge;

class OperationDialog : public QDialog {
    Q_OBJECT
public:
    OperationDialog(QWidget* parent, operation_kind kind, const std::string& path);
    ~OperationDialog() override;

    // done out of total, scaled into the gauge's 16-bit position and range.
    void set_progress(long done, long total);
    Gauge* gauge() const { return gauge_; }
    operation_kind kind() const { return kind_; }

protected:
    void reject() override;

private:
    operation_kind kind_;
    Gauge* gauge_ = nullptr;
};

}  // namespace dm::ui
