// The main window (class FRAME, title "Dovrel Mail"): an MDI frame whose
// client holds every document window, with the main menu, the status bar
// STATBAR along the bottom (field 50 help and status texts, 51 the user
// name, 52 the mail count, 53 in frame 104 the progress of a long
// operation, button 60 "Offline") and the orderly close of all windows.
// Its procedure frame_window_proc answers the frame's numbered messages
// and commands; a command it does not serve goes to the active document
// window.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <cstdint>
#include <map>

#include "ui/qt_host.h"
#include "ui/window.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;

namespace dm::ui {

// A saved main-window rectangle made to fit the screen: a width or height
// larger than the screen becomes the screen's less 10 pixels, with the
// left or top edge at 5.
QRect fit_saved_rect(const QRect& saved, const QSize& screen);

class FrameWindow : public QMainWindow, public status_display {
    Q_OBJECT
public:
    FrameWindow();
    ~FrameWindow() override;

    handle window() const { return handle_; }
    QMdiArea* mdi_area() const { return mdi_; }
    // The menu item of a command, or nullptr when the menu has none.
    QAction* command_action(int id) const;
    // The text of status bar field 50, 51, 52 or 53.
    QString status_field(int id) const;

    void show_status(const std::string& text) override;
    void show_progress(long done, long total) override;

    // Tick count (platform/clock.h) of the user's last key or mouse press.
    static std::int64_t last_activity_tick();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    long frame_window_proc(handle h, unsigned msg, wparam w, lparam l);
    bool run_command(int id);
    void build_menus();
    QMenu* add_menu(const char* title, std::initializer_list<std::pair<int, const char*>> items);
    void fill_window_list(QMenu* menu);
    void show_offline_button();
    // The closing steps; false when a document window refused to close.
    bool end_step();

    handle handle_ = no_window;
    QMdiArea* mdi_ = nullptr;
    QWidget* statbar_ = nullptr;
    std::map<int, QAction*> actions_;
    QMenu* addresses_menu_ = nullptr;
    QMenu* window_menu_ = nullptr;
    QAction* window_list_start_ = nullptr;
    bool closing_ = false;
};

}  // namespace dm::ui
