// The editor's message text (control 111): a plain-text control whose
// pastes and text drops go to its window, which re-wraps them as
// quotation, and whose dropped files and messages go to the window too.
#pragma once

#include <QPlainTextEdit>
#include <functional>

class QMimeData;

namespace dm::ui {

class MessageTextControl : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MessageTextControl(QWidget* parent = nullptr);

    // Inserts text the way it came (a paste or a drop); answers whether it
    // took it. Without a receiver the control inserts as usual.
    std::function<bool(const QMimeData*)> insert_hook;
    // Whether a key belongs to the window's menu; the control then leaves
    // it to the menu even where it has a use of its own for it (Ctrl+Y is
    // the control's redo).
    std::function<bool(const QKeySequence&)> window_key;

    // Called after each paint (the editor's benchmark waits for the first).
    std::function<void()> painted;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace dm::ui
