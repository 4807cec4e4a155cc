// The gauge (window class GAUGE): a horizontal progress bar. Its value is
// one 32-bit word: the position in the low 16 bits, the range in the high
// 16 bits, both unsigned; 0 at creation. Message 2125 (0x84D) sets it
// (wparam the position, lparam the range, low 16 bits of each) and redraws
// at once. Painting draws a frame around the whole area and, when the
// range is not 0, fills position/range of the area inside 2 pixels with
// solid blue, never more than all of it.
#pragma once

#include <QWidget>
#include <cstdint>

#include "ui/kit/window.h"

namespace dm::ui {

class Gauge : public QWidget {
    Q_OBJECT
public:
    Gauge(int id, QWidget* parent);
    ~Gauge() override;

    handle window() const { return handle_; }
    std::uint32_t value() const { return value_; }
    void set(unsigned position, unsigned range);
    // The filled part of a client rectangle, empty when the range is 0.
    static QRect bar_rect(const QRect& client, unsigned position, unsigned range);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    handle handle_ = no_window;
    std::uint32_t value_ = 0;
};

// Creates a visible gauge numbered gauge_id in dialog with the position
// and size of its control placeholder_id. nullptr without a dialog or
// placeholder.
Gauge* gauge_create(QWidget* dialog, int placeholder_id, int gauge_id);

}  // namespace dm::ui
