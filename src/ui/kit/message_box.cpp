/*
 * Shows modal boxes in two ways: numbered boxes laid out by forms, which close themselves on a
 * timer, and standard QMessageBoxes, which have no timer here. Either way a numbered text comes
 * from the resource messages, a missing one gives 0 with nothing shown, and the result is one of
 * the answer ids of messages.h. The timeout and the extension hook are shared by the whole
 * program; a numbered box reads the timeout while it is constructed, so a later change affects
 * only later boxes.
 */
#include "ui/kit/message_box.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <utility>
#include <vector>

#include "startup/resource_file.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/fonts.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui_ERR1.h"
#include "ui_ERR2.h"
#include "ui_WARN1.h"
#include "ui_WARN2.h"
#include "ui_WARN3.h"
#include "ui_WARN4.h"

namespace dm::ui {
namespace {

int timeout_ms = default_box_timeout_ms;
extension_event_hook event_hook;

// Resource item holding the font of the boxes' text.
constexpr int box_font_item = 31;

// The controls of a box form: the text, the picture its kind shows, and
// the buttons with the answers they give.
struct box_controls {
    QPlainTextEdit* text = nullptr;
    // The form functions below set one of the two icons and leave the other null.
    QToolButton* error_icon = nullptr;    // ERR forms
    QToolButton* warning_icon = nullptr;  // WARN forms
    std::vector<std::pair<QPushButton*, int>> answers;
};

// The generated form classes have no common base, only equal member names, hence templates. The
// form object may die on return because the widgets belong to d; the returned pointers are good
// only as long as d lives.
template <class Form>
box_controls error_form(QDialog* d) {
    Form f;
    f.setupUi(d);
    return {f.id_101, f.id_50, nullptr, {{f.id_1, id_ok}}};
}

template <class Form>
box_controls notice_form(QDialog* d) {
    Form f;
    f.setupUi(d);
    return {f.id_101, nullptr, f.id_51, {{f.id_1, id_ok}}};
}

template <class Form>
box_controls question_form(QDialog* d) {
    Form f;
    f.setupUi(d);
    return {f.id_101, nullptr, f.id_51, {{f.id_6, id_yes}, {f.id_7, id_no}}};
}

// Any name not listed falls through to WARN4, so a new template needs its own line here.
box_controls build(const std::string& form, QDialog* d) {
    if (form == "ERR1") return error_form<Ui::ERR1>(d);
    if (form == "ERR2") return error_form<Ui::ERR2>(d);
    if (form == "WARN1") return notice_form<Ui::WARN1>(d);
    if (form == "WARN2") return notice_form<Ui::WARN2>(d);
    if (form == "WARN3") return question_form<Ui::WARN3>(d);
    return question_form<Ui::WARN4>(d);
}

// Line ends of any kind become the edit control's line breaks.
QString box_text(std::string_view text) {
    QString s = from_ansi(text);
    // Pairs go first: replacing single returns first would turn one "\r\n" into two line breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

// A box whose exec() returns the answer id: buttons, timer and Escape all end in done() with an
// id_ value, never with QDialog's own result codes.
class NumberedBox : public QDialog {
public:
    NumberedBox(box_kind kind, const std::string& title, const std::string& text)
        : QDialog(dialog_owner()) {
        const box_controls c = build(box_template(kind, text.size()), this);
        setWindowTitle(from_ansi(title));

        c.text->setPlainText(box_text(text));
        if (auto font = resource_font(box_font_item)) c.text->setFont(*font);

        bool is_error = kind == box_kind::error;
        if (QToolButton* icon = is_error ? c.error_icon : c.warning_icon)
            icon->setIcon(style()->standardIcon(is_error ? QStyle::SP_MessageBoxCritical
                                                         : QStyle::SP_MessageBoxWarning));
        for (auto [b, id] : c.answers) connect(b, &QPushButton::clicked, this, [this, id] { done(id); });

        // Registration comes after build(), since setupUi supplies the object name, and before
        // set_timer, which needs the handle. The handler answers 1 for its own timer and 0 for
        // everything else.
        handle_ = register_window(this, objectName().toStdString(),
                                  [this](handle, unsigned msg, wparam w, lparam) -> long {
                                      if (msg == msg_timer && w == timer_box_close) {
                                          done(id_cancel);
                                          return 1;
                                      }
                                      return 0;
                                  });
        set_timer(handle_, timer_box_close, box_timeout());
    }

    // QDialog's own reject() would end with 0, which callers of show_message_box take for a
    // missing message.
    void reject() override { done(id_cancel); }

    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        centre_on_screen(this);
    }

private:
    handle handle_ = no_window;
};

QMessageBox::StandardButtons standard(box_buttons b) {
    switch (b) {
        case box_buttons::ok: return QMessageBox::Ok;
        case box_buttons::yes_no: return QMessageBox::Yes | QMessageBox::No;
        case box_buttons::yes_no_cancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

}  // namespace

void set_box_timeout(int ms) { timeout_ms = ms; }
int box_timeout() { return timeout_ms; }

void set_extension_event_hook(extension_event_hook hook) { event_hook = std::move(hook); }

// Without a hook the call is skipped, because calling an empty std::function throws.
bool extension_event_vetoed(int event, long data) { return event_hook && event_hook(event, data); }

// The limit itself still counts as short: 150 gives the small form, 151 the large one. The length
// is that of the raw text, so a "\r\n" counts as two.
const char* box_template(box_kind kind, std::size_t text_length) {
    bool large = text_length > short_box_limit;
    switch (kind) {
        case box_kind::error: return large ? "ERR2" : "ERR1";
        case box_kind::warning: return large ? "WARN2" : "WARN1";
        case box_kind::question: return large ? "WARN4" : "WARN3";
    }
    return "ERR1";
}

int show_message_box(box_kind kind, int number, std::string_view a, std::string_view b) {
    auto m = resources().message_text(number, a, b);
    if (!m) return 0;
    NumberedBox box(kind, m->title, m->text);
    return box.exec();
}

int message_box(int number, box_buttons buttons, std::string_view a, std::string_view b) {
    auto m = resources().message_text(number, a, b);
    if (!m) return 0;
    return text_box(m->title, m->text, buttons);
}

int text_box(std::string_view title, std::string_view text, box_buttons buttons, bool stop_icon) {
    // stop_icon wins over the icon that the buttons would choose.
    QMessageBox box(stop_icon ? QMessageBox::Critical
                              : (buttons == box_buttons::ok ? QMessageBox::Information
                                                            : QMessageBox::Question),
                    from_ansi(title), box_text(text), standard(buttons), dialog_owner());
    switch (box.exec()) {
        case QMessageBox::Yes: return id_yes;
        case QMessageBox::No: return id_no;
        case QMessageBox::Cancel: return id_cancel;
        // QMessageBox::Ok has no case of its own and is answered here too.
        default:
            // Closed without a button: as Cancel, or No when there is none.
            if (buttons == box_buttons::ok) return id_ok;
            return buttons == box_buttons::yes_no ? id_no : id_cancel;
    }
}

// Looked up at each call, so a box shown before a FRAME window exists simply has no owner.
QWidget* dialog_owner() {
    auto frames = windows_of_class("FRAME");
    return frames.empty() ? nullptr : window_widget(frames.front());
}

void centre_on_screen(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    QRect frame = w->frameGeometry();
    // The frame includes the title bar, and the available area leaves out task bars. A 400 by 200
    // frame in a 1920 by 1040 area at 0,0 gets its top left at 760,420.
    frame.moveCenter(area.center());
    w->move(frame.topLeft());
}

}  // namespace dm::ui
