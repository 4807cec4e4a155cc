// The delayed help popup of bitmap buttons (window class FBYH): a small
// topmost window without a caption that shows one line of help (at most
// 79 characters) in the program's small font, sized to the text plus 6
// pixels each way, the text 2 pixels in from the corner.
#pragma once

#include <QString>
#include <QWidget>

#include "ui/kit/window.h"

namespace dm::ui {

class HelpPopup : public QWidget {
    Q_OBJECT
public:
    // A popup whose top-left corner is at the global position at.
    HelpPopup(const QString& text, const QPoint& at);
    ~HelpPopup() override;

    handle window() const { return handle_; }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont popup_font() const;
    handle handle_ = no_window;
    QString text_;
};

}  // namespace dm::ui
