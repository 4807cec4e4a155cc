/*
 * Builds the button panel, as a floating MDI child or a toolbar, and turns button numbers into
 * commands. A msg_command reaches PanelDialog::run, which sends a message to an extension's
 * target, to the main window, or to the document window that document_in_use picks.
 * show_button_panel must come first, since it records the frame that run needs and starts the
 * focus tracking. The panel in use, the frame and the last focused control share one state; the
 * extension slots live apart from it and outlast a rebuild of the panel.
 */
#include "ui/frame/button_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolBar>
#include <array>
#include <map>

#include "platform/host.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "ui/kit/ansi_text.h"
#include "ui/controls/bitmap_button.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_commands.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/main_menu.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/kit/pictures.h"
#include "ui_BPANEL.h"
#include "ui_BPANELV.h"
#include "ui_BPP.h"

namespace dm::ui {
namespace {

constexpr int str_panel_title = 42;
constexpr int str_panel_title_vertical = 92;
constexpr int edit_cut = 132, edit_copy = 133, edit_paste = 134;
constexpr int edit_font = 299, edit_save_to_disk = 230, edit_read_from_disk = 231;
constexpr int button_w = 24, button_h = 22, group_gap = 8, margin = 2;

// The toolbar's buttons (template BPANELT): number, bitmap and help text;
// a 0 number starts a new group.
struct tool { int id; int bitmap; const char* help; };
// setup_toolbar walks this table from left to right, so its order is the order on screen, and the
// last 0 entry makes the gap before the extension buttons. A button added here also needs a case
// in panel_button_command, or run does nothing for it.
constexpr tool toolbar_buttons[] = {
    {801, 1801, "New message"},      {802, 1802, "Read new mail"},     {803, 1803, "Mail folders"},
    {804, 1804, "Address books"},    {805, 1805, "Distribution lists"}, {806, 1806, "Local users"},
    {807, 1807, "Rules for new mail"}, {808, 1808, "Noticeboards"},    {0, 0, nullptr},
    {820, 1809, "Cut"},              {821, 1810, "Copy"},              {822, 1811, "Paste"},
    {0, 0, nullptr},
    {823, 1812, "Print"},            {824, 1813, "Font"},              {0, 0, nullptr},
    {825, 1814, "Save to disk"},     {826, 1815, "Read from disk"},    {0, 0, nullptr},
    {827, 1816, "Check POP3 host"},  {828, 1817, "Send queued mail"},  {829, 1818, "Check and send"},
    {0, 0, nullptr},
};

bool is_internet_button(int id) { return id >= 827 && id <= 829; }

std::array<std::optional<extension_button>, extension_button_count>& ext_slots() {
    static std::array<std::optional<extension_button>, extension_button_count> s;
    return s;
}

class PanelDialog;
class FloatingPanel;

struct panel_state {
    QPointer<FrameWindow> frame;
    QPointer<QToolBar> toolbar;
    QPointer<PanelDialog> toolbar_dialog;
    QPointer<FloatingPanel> floating;
    // The control that had the focus in a document window, given back
    // when a button's command goes to that window.
    QPointer<QWidget> last_focus;
    QPointer<FrameWindow> tracked;  // the frame whose windows are followed
};

panel_state& state() {
    static panel_state s;
    return s;
}

bool is_panel(QMdiSubWindow* sub);

// Remembers the last focused control inside a document window. Focus moving into the floating
// panel, or out of the MDI windows altogether, leaves the remembered control as it was. The
// tracked check keeps repeated calls for the same frame from connecting twice, and using the frame
// as context ends the connection when the frame is destroyed.
void track_focus(FrameWindow* frame) {
    panel_state& s = state();
    if (s.tracked == frame) return;
    s.tracked = frame;
    s.last_focus.clear();
    QObject::connect(qApp, &QApplication::focusChanged, frame, [](QWidget*, QWidget* now) {
        for (QWidget* w = now; w; w = w->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
                if (!is_panel(sub)) state().last_focus = now;
                return;
            }
    });
}

QString strip_mnemonic(QString t) { return t.remove(QChar('&')); }

// The panel dialog of each form (class bordlg_bp).
class PanelDialog : public QWidget {
public:
    // The window is registered first because clicks and the set-up message travel through handle_.
    // Forms 0 and 1 take their buttons from the Designer forms; form 2 creates them from
    // toolbar_buttons and adds the extension buttons, which setup_toolbar then fills or hides.
    PanelDialog(int form, QWidget* parent) : QWidget(parent), form_(form) {
        handle_ = register_window(this, "bordlg_bp", [this](handle h, unsigned m, wparam w, lparam l) {
            return button_proc(h, m, w, l);
        });
        if (form == 0 || form == 1) {
            if (form == 0) {
                Ui::BPANEL f;
                take_buttons(f);
            } else {
                Ui::BPANELV f;
                take_buttons(f);
            }
            for (auto [id, w] : buttons_) {
                connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this,
                        [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
                w->installEventFilter(this);
            }
        } else {
            setObjectName(QStringLiteral("BPANELT"));
            for (const tool& t : toolbar_buttons) {
                if (!t.id) continue;
                QString text = QStringLiteral("%1,%2,0,0,%3,%4,4,3,-,0,0")
                                   .arg(QString::fromLatin1(t.help))
                                   .arg(bmbn_help_text)
                                   .arg(t.bitmap)
                                   .arg(t.bitmap + bitmap_disabled_offset);
                auto* b = new BitmapButton(t.id, text, this);
                b->installEventFilter(this);
                buttons_[t.id] = b;
            }
            for (int n = 0; n < extension_button_count; ++n) {
                auto* b = new BitmapButton(extension_button_first + n,
                                           QStringLiteral("-,0,0,0,0,0,4,3,-,0,0"), this);
                b->installEventFilter(this);
                buttons_[extension_button_first + n] = b;
            }
            setFixedHeight(button_h + 2 * margin);
            // Goes last: setup_toolbar looks up the table's buttons and the extension buttons in
            // buttons_ and needs each of them to be there.
            send_message(handle_, msg_panel_setup);
        }
    }
    ~PanelDialog() override { unregister_window(handle_); }

    // Hides QWidget::window(), which is not virtual: through a QWidget pointer the same call gives
    // the top-level widget, not the message handle. Callers need a PanelDialog pointer.
    handle window() const { return handle_; }
    bool internet_hidden() const { return internet_hidden_; }

protected:
    // Answers a right click on a button with its text on the status line. Returning true ends the
    // event here, so the button does not handle the context menu itself.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::ContextMenu) return false;
        int id = 0;
        for (auto [n, w] : buttons_)
            if (w == o) id = n;
        current_host().status(to_ansi(button_text(panel_text_button(id, internet_hidden_))));
        return true;
    }

private:
    long button_proc(handle, unsigned msg, wparam w, lparam l) {
        switch (msg) {
            case msg_command:
                run(static_cast<int>(w));
                return 1;
            case msg_panel_setup:
                setup_toolbar();
                return 1;
            case msg_button_hover:
                if (w) hovered_ = static_cast<int>(l);
                return 1;
            // l carries the address of a std::string that must stay alive for the call. It is
            // written only for an extension button with a filled slot, since the table's buttons
            // got their help text at creation; otherwise the string stays as it was.
            case msg_button_help_text: {
                int n = hovered_ - extension_button_first;
                if (n >= 0 && n < extension_button_count && ext_slots()[n])
                    *reinterpret_cast<std::string*>(l) = ext_slots()[n]->help;
                return 1;
            }
        }
        return 0;
    }

    QString button_text(int id) const {
        int n = id - extension_button_first;
        if (n >= 0 && n < extension_button_count) return ext_slots()[n] ? from_ansi(ext_slots()[n]->help) : QString();
        QWidget* w = button(id);
        if (auto* bb = dynamic_cast<BitmapButton*>(w)) return bb->params().text;
        if (auto* pb = qobject_cast<QAbstractButton*>(w)) return strip_mnemonic(pb->text());
        return {};
    }

    // Hides the Internet buttons when the Internet mailer cannot be
    // used (the extension buttons close the gap) and fills the slots.
    void setup_toolbar() {
        // The text forms hold only buttons 101 to 105, so button() would answer null for the
        // numbers used below.
        if (form_ != 2) return;
        internet_hidden_ = !internet_available();
        // With the Internet buttons shown, groups of 8, 3, 2, 2 and 3 buttons, each button 24 wide
        // and each group followed by an 8 pixel gap, carry x from 2 to 474, where the extension
        // buttons begin. With them hidden x stops at 394, the place where 827 would have stood.
        int x = margin;
        bool group_started = false;
        for (const tool& t : toolbar_buttons) {
            if (!t.id) {
                // Only a group that placed a button is followed by a gap, so a hidden Internet
                // group does not leave a double one.
                if (group_started) x += group_gap;
                group_started = false;
                continue;
            }
            QWidget* b = button(t.id);
            if (is_internet_button(t.id) && internet_hidden_) {
                b->hide();
                b->setEnabled(false);
                continue;
            }
            b->setGeometry(x, margin, button_w, button_h);
            b->show();
            x += button_w;
            group_started = true;
        }
        for (int n = 0; n < extension_button_count; ++n) {
            auto* b = static_cast<BitmapButton*>(button(extension_button_first + n));
            b->setGeometry(x + n * button_w, margin, button_w, button_h);
            const auto& slot = ext_slots()[n];
            // An empty slot keeps its place: with slots 0 and 2 filled, 852 stands 48 pixels to
            // the right of 850 and the space between them stays blank.
            if (!slot) {
                b->hide();
                continue;
            }
            send_message(b->window(), msg_button_bitmap, 0, reinterpret_cast<lparam>(&slot->bitmap));
            b->show();
        }
        setMinimumWidth(x + extension_button_count * button_w + margin);
    }

    // Extension numbers are settled first because panel_button_command has no command for them. A
    // slot with a target gets its own message; without a target, or with the slot empty, the main
    // window gets cmd_extension_first + n, so 852 sends the first extension command plus 2.
    void run(int id) {
        FrameWindow* frame = state().frame;
        if (!frame) return;
        int n = id - extension_button_first;
        if (n >= 0 && n < extension_button_count) {
            const auto& slot = ext_slots()[n];
            if (slot && slot->target != no_window)
                send_message(slot->target, slot->message, slot->w, slot->l);
            else
                send_message(frame->window(), msg_command, static_cast<wparam>(cmd_extension_first + n));
            return;
        }
        panel_command c = panel_button_command(id);
        if (!c.command) return;
        if (!c.to_document) {
            send_message(frame->window(), msg_command, static_cast<wparam>(c.command));
            return;
        }
        QMdiArea* mdi = frame->mdi_area();
        QMdiSubWindow* doc = document_in_use(mdi);
        if (!doc) return;
        // Copied before the activation below, which can move the focus and so make the tracker
        // replace last_focus. It is given back only if it lies inside doc, so that an editing
        // command finds the control the user was in.
        QPointer<QWidget> focus = state().last_focus;
        mdi->setActiveSubWindow(doc);
        if (focus && doc->isAncestorOf(focus)) focus->setFocus();
        handle h = window_handle(doc->widget());
        if (h == no_window) h = window_handle(doc);
        if (h != no_window) send_message(h, msg_command, static_cast<wparam>(c.command));
    }

    // The buttons of a panel form, by number.
    template <class Form>
    void take_buttons(Form& f) {
        f.setupUi(this);
        buttons_ = {{101, f.id_101}, {102, f.id_102}, {103, f.id_103}, {104, f.id_104}, {105, f.id_105}};
    }

    QWidget* button(int id) const {
        auto it = buttons_.find(id);
        return it == buttons_.end() ? nullptr : it->second;
    }

    std::map<int, QWidget*> buttons_;  // every button of the panel by its number
    handle handle_ = no_window;
    int form_;
    int hovered_ = 0;
    bool internet_hidden_ = false;
};

// The floating panel (class BPnl, procedure mdi_bp_proc).
class FloatingPanel : public QMdiSubWindow {
public:
    explicit FloatingPanel(int form) {
        setObjectName(QStringLiteral("BPnl"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowIcon(window_icon_of(window_icon::button_panel));
        std::string title = form == 0 ? string_table_text(str_panel_title).value_or("Button Panel")
                                      : string_table_text(str_panel_title_vertical).value_or("BP");
        setWindowTitle(from_ansi(title));
        dialog_ = new PanelDialog(form, this);
        setWidget(dialog_);
        handle_ = register_window(this, "BPnl", [this](handle, unsigned msg, wparam, lparam) -> long {
            if (msg != msg_close) return 0;
            close_by_program();
            return 1;
        });
    }
    ~FloatingPanel() override { unregister_window(handle_); }

    PanelDialog* dialog() const { return dialog_; }
    // The flag must be set before close(), which runs closeEvent before it returns.
    void close_by_program() {
        by_program_ = true;
        close();
    }

protected:
    // Both kinds of close store the geometry, but only a close by the user sets panel_closed.
    void closeEvent(QCloseEvent* e) override {
        QRect g = geometry();
        settings().panel_geometry = {g.left(), g.top(), g.width(), g.height()};
        if (!by_program_) settings().panel_closed = true;
        QMdiSubWindow::closeEvent(e);
    }

private:
    handle handle_ = no_window;
    PanelDialog* dialog_;
    bool by_program_ = false;
};

// FloatingPanel has no Q_OBJECT macro, so qobject_cast could not tell it from another subwindow;
// dynamic_cast does. A null argument gives false.
bool is_panel(QMdiSubWindow* sub) { return qobject_cast<QMdiSubWindow*>(sub) && dynamic_cast<FloatingPanel*>(sub); }

}  // namespace

QMdiSubWindow* document_in_use(QMdiArea* mdi) {
    if (!mdi) return nullptr;
    // Clicking the floating panel makes the panel itself the active window:
    // the document window used before it is meant.
    QMdiSubWindow* doc = nullptr;
    // Qt lists the most recently activated window last, so each match overwrites doc and the loop
    // ends on the latest window that is not a panel, or on null when there is none.
    for (QMdiSubWindow* sub : mdi->subWindowList(QMdiArea::ActivationHistoryOrder))
        if (!is_panel(sub)) doc = sub;
    QMdiSubWindow* active = mdi->activeSubWindow();
    return active && !is_panel(active) ? active : doc;
}

void refresh_panel_buttons(const std::function<bool(int)>& served) {
    QWidget* d = panel_dialog();
    if (!d) return;
    for (QWidget* b : d->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^id_\\d+$")))) {
        const int id = b->objectName().mid(3).toInt();
        const panel_command c = panel_button_command(id);
        // Extension buttons are set up by whoever filled their slot; a
        // hidden Internet button stays off.
        if (!c.command || (is_internet_button(id) && b->isHidden())) continue;
        b->setEnabled(served(c.command));
    }
}

// Numbers 101 to 105 of the text forms share their commands with 801 to 805 of the toolbar. The
// flag is true for 820 to 826, whose commands act on the document window; a number not listed
// gives command 0, which callers take as "no command".
panel_command panel_button_command(int b) {
    switch (b) {
        case 101: case 801: return {cmd_new_message, false};
        case 102: case 802: return {cmd_read_new_mail, false};
        case 103: case 803: return {cmd_mail_folders, false};
        case 104: case 804: return {cmd_address_books, false};
        case 105: case 805: return {cmd_distribution_lists, false};
        case 806: return {cmd_local_users, false};
        case 807: return {cmd_rules_folder_opened, false};
        case 808: return {cmd_noticeboards, false};
        case 820: return {edit_cut, true};
        case 821: return {edit_copy, true};
        case 822: return {edit_paste, true};
        case 823: return {cmd_print, true};
        case 824: return {edit_font, true};
        case 825: return {edit_save_to_disk, true};
        case 826: return {edit_read_from_disk, true};
        case 827: return {cmd_check_pop3, false};
        case 828: return {cmd_send_queued, false};
        case 829: return {cmd_check_and_send, false};
    }
    return {};
}

int panel_text_button(int b, bool hidden) {
    if (!hidden) return b;
    switch (b) {
        case 827: return 851;
        case 828: return 850;
        case 829: return 852;
    }
    return b;
}

// An open toolbar is left alone unless panel_rebuild is given. An open floating panel is brought
// forward if panel_bring_forward is given, or if the settings ask for a floating form and no
// rebuild is wanted; otherwise it is closed and the form from the settings is built. The frame is
// stored before the later early returns, so that run can reach it.
void show_button_panel(FrameWindow* frame, int flags) {
    if (!frame) return;
    panel_state& s = state();
    s.frame = frame;
    track_focus(frame);
    QMdiArea* mdi = frame->mdi_area();
    if (s.toolbar) {
        if (!(flags & panel_rebuild)) return;
        frame->removeToolBar(s.toolbar);
        delete s.toolbar.data();
    }
    if ((flags & panel_bring_forward) && s.floating) {
        s.floating->showNormal();
        mdi->setActiveSubWindow(s.floating);
        return;
    }
    settings().panel_closed = false;
    int style = settings().panel_style;
    if (style == 0 || style == 1) {
        if (s.floating) {
            if (!(flags & panel_rebuild)) {
                s.floating->showNormal();
                mdi->setActiveSubWindow(s.floating);
                return;
            }
            s.floating->close_by_program();
        }
        auto* panel = new FloatingPanel(style);
        mdi->addSubWindow(panel);
        leave_main_window_keys(panel);
        panel->adjustSize();
        // Only the stored left and top are used here; the size comes from adjustSize. A stored
        // left of 0 or less leaves the place to QMdiArea.
        const quad& g = settings().panel_geometry;
        if (g[0] > 0) panel->move(g[0], g[1]);
        panel->show();
        s.floating = panel;
        frame->refresh_menu();
        return;
    }
    if (s.floating) s.floating->close_by_program();
    auto* bar = new QToolBar(frame);
    bar->setObjectName(QStringLiteral("BPANELT_bar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    // The policy and the hidden toggle action keep Qt's own toolbar menu from offering to hide the
    // bar.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->toggleViewAction()->setVisible(false);
    auto* dialog = new PanelDialog(2, bar);
    bar->addWidget(dialog);
    frame->addToolBar(Qt::TopToolBarArea, bar);
    s.toolbar = bar;
    s.toolbar_dialog = dialog;
    bar->show();
    frame->refresh_menu();
}

void close_button_panel() {
    panel_state& s = state();
    if (s.floating) s.floating->close_by_program();
    if (s.toolbar) {
        if (s.frame) s.frame->removeToolBar(s.toolbar);
        delete s.toolbar.data();
    }
}

QToolBar* panel_toolbar() { return state().toolbar; }
QMdiSubWindow* floating_panel() { return state().floating; }

// The toolbar is asked first because a floating panel that was just closed has WA_DeleteOnClose
// and can still exist until the event loop deletes it.
QWidget* panel_dialog() {
    panel_state& s = state();
    if (s.toolbar_dialog) return s.toolbar_dialog;
    if (s.floating) return s.floating->dialog();
    return nullptr;
}

// Slots are filled even while no toolbar exists: the next one sends itself msg_panel_setup when
// built and picks them up. With 850 and 851 taken the answer is 852.
int add_extension_button(const extension_button& b) {
    for (int n = 0; n < extension_button_count; ++n) {
        if (ext_slots()[n]) continue;
        ext_slots()[n] = b;
        if (PanelDialog* d = state().toolbar_dialog) send_message(d->window(), msg_panel_setup);
        return extension_button_first + n;
    }
    return 0;
}

// The other slots keep their numbers. A number outside 850 to 854 is ignored, so the 0 that
// add_extension_button answers when full does no harm here.
void remove_extension_button(int id) {
    int n = id - extension_button_first;
    if (n < 0 || n >= extension_button_count) return;
    ext_slots()[n].reset();
    if (PanelDialog* d = state().toolbar_dialog) send_message(d->window(), msg_panel_setup);
}

bool button_panel_settings(FrameWindow* frame) {
    QDialog dialog(frame);
    Ui::BPP form;
    form.setupUi(&dialog);
    QRadioButton* choice[] = {form.id_101, form.id_102, form.id_103};
    // A stored style above 2 counts as 2, so the index stays within choice.
    int style = settings().panel_style <= 1 ? settings().panel_style : 2;
    choice[style]->setChecked(true);
    QObject::connect(form.id_1, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(form.id_2, &QPushButton::clicked, &dialog, &QDialog::reject);
    centre_on_screen(&dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    int chosen = form.id_101->isChecked() ? 0 : form.id_102->isChecked() ? 1 : 2;
    if (chosen == style) return false;
    close_button_panel();
    settings().panel_style = static_cast<std::uint8_t>(chosen);
    show_button_panel(frame, panel_rebuild);
    return true;
}

}  // namespace dm::ui
