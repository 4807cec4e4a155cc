/*
 * Holds one message being written: the fields and text, the attachment list and the special
 * options, in three panes of which the special one is built at its first showing. Menu items and
 * messages from other windows meet in edmail_proc() and command(), while the column buttons call
 * the actions directly. For saving or sending, fields() gathers the controls and collect_fields()
 * lays them over a copy of the base record. The flag loading_ marks the window's own edits, so
 * that word wrap leaves them alone, and edited(), sent_ and discard_answered_ decide whether
 * closing asks first.
 */
#include "ui/editor/editor_window.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "addressing/recent_list.h"
#include "compose/address.h"
#include "compose/copy_to_self.h"
#include "compose/send.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "ui/books/address_completion.h"
#include "ui/books/address_drag.h"
#include "ui/books/quick_lookup.h"
#include "ui/editor/draft_commands.h"
#include "ui/editor/glossary_dialog.h"
#include "ui/editor/signature_dialog.h"
#include "ui/controls/file_dialog.h"
#include "ui/editor/editor_find.h"
#include "ui/editor/editor_indent.h"
#include "ui/editor/editor_message_text.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_commands.h"
#include "ui/kit/fonts.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/kit/document_windows.h"
#include "ui/readers/reader_find.h"
#include "ui_AATTACH.h"
#include "ui_EDMAIL.h"
#include "ui_EDMAIL2.h"
#include "ui_EDMAILM.h"

namespace dm::ui {

// The editor hands its addressing items to the main window by number.
static_assert(ed_address_books == cmd_address_books && ed_local_users == cmd_local_users &&
              ed_distribution_lists == cmd_distribution_lists && ed_mhs_directory == cmd_mhs_directory &&
              ed_logged_in_users == cmd_logged_in_users);
namespace {

constexpr std::size_t type_text_length = attachment_type_width - 1;
constexpr int tab_units_per_char = 1;  // tab stops are counted in average characters

QString text_of(const std::u16string& s) { return QString::fromStdU16String(s); }

// The names of the encodings (item 106), in encoding order.
QStringList encoding_names() {
    QStringList names;
    if (auto list = resources().read_list(item_encoding_names))
        for (const auto& n : *list) names << from_ansi(n);
    // The order here matters too: attachments_add() casts the index picked in the box to
    // attachment_encoding, and refresh_attachment_list() goes from the encoding back to the name.
    if (names.isEmpty())
        names << QStringLiteral("Program decides") << QStringLiteral("None") << QStringLiteral("ASCII text")
              << QStringLiteral("UUencode") << QStringLiteral("BinHex") << QStringLiteral("MIME");
    return names;
}

// The file types offered (message 253, one a line).
QStringList file_types() {
    QStringList types;
    if (auto t = resources().read_text(item_file_types))
        for (const QString& line : from_ansi(*t).split(QChar('\n'), Qt::SkipEmptyParts))
            types << line.trimmed();
    return types;
}

// Paths are kept as bytes in the local 8-bit encoding, unlike the message texts, which are ANSI;
// local_path_bytes() is the way back.
QString local_path_text(const std::string& path) { return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())); }
std::string local_path_bytes(const QString& path) { return path.toLocal8Bit().toStdString(); }

}  // namespace

EditorWindow* editor_of(handle h) {
    if (window_class(h) != "EDMAIL") return nullptr;
    return qobject_cast<EditorWindow*>(window_widget(h));
}

// The order of the steps counts. The attachments are cut to the limit before their pane lists
// them; build_message_pane() sets text_, which the font, the tab stops and the address drops use;
// the menu fills actions_ before show_pane() enables commands. The special pane is left out until
// someone opens it.
EditorWindow::EditorWindow(const editor_fields& fields, editor_origin origin, QWidget* parent)
    : QWidget(parent),
      origin_(std::move(origin)),
      start_(fields),
      attachments_(fields.attachments),
      column_(std::make_unique<Ui::EDMAILM>()),
      message_(std::make_unique<Ui::EDMAIL>()) {
    setObjectName(QStringLiteral("editor"));
    // Stationery is a pattern to write from: its file does not become the current draft, so saving
    // asks for a new description and leaves the pattern as it is.
    if (!origin_.stationery) current_draft_ = origin_.draft_path;
    handle_ = register_window(this, "EDMAIL",
                              [this](handle h, unsigned msg, wparam w, lparam l) { return edmail_proc(h, msg, w, l); });
    const settings_record& s = settings();
    width_ = s.line_length > 0 ? s.line_length : default_message_width;
    tab_width_ = s.tab_width;
    // Fields that carry special options bring their own MIME choice; otherwise the setting
    // decides.
    mime_ = fields.special_options ? fields.use_mime : s.use_mime;
    if (attachments_.size() > max_composed_attachments) attachments_.resize(max_composed_attachments);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menu_bar_ = new QMenuBar(this);
    layout->setMenuBar(menu_bar_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body, 1);
    auto* column = new QWidget(this);
    column_->setupUi(column);
    body->addWidget(column);
    panes_ = new QStackedWidget(this);
    body->addWidget(panes_, 1);

    build_message_pane(fields);
    build_attachments_pane();
    build_column();
    build_menu();
    apply_editor_font();
    apply_tab_width();
    show_pane(editor_pane::message);
    set_title();
    setFocusProxy(to_field());
    // The address fields complete names from the address books and recent addresses.
    attach_address_completion(to_field());
    attach_address_completion(cc_field());
    // Names and addresses dragged out of the books and user lists.
    for (QWidget* f : {static_cast<QWidget*>(to_field()), static_cast<QWidget*>(cc_field()),
                       static_cast<QWidget*>(text_)})
        accept_address_drops(f);
}

EditorWindow::~EditorWindow() { unregister_window(handle_); }

QLineEdit* EditorWindow::to_field() const { return message_->id_101; }
QLineEdit* EditorWindow::subject_field() const { return message_->id_102; }
QLineEdit* EditorWindow::cc_field() const { return message_->id_103; }

QCheckBox* EditorWindow::option_box(int id) const {
    switch (id) {
        case 100: return message_->id_100;
        case 106: return message_->id_106;
        case 107: return message_->id_107;
        case 108: return message_->id_108;
        case 109: return message_->id_109;
        case 110: return message_->id_110;
    }
    return nullptr;
}

QPushButton* EditorWindow::column_button(int id) const {
    switch (id) {
        case ed_button_attach: return column_->id_136;
        case ed_button_edit: return column_->id_137;
        case ed_button_special: return column_->id_138;
        case ed_button_send: return column_->id_139;
        case ed_button_cancel: return column_->id_140;
    }
    return nullptr;
}

// Gives nullptr for a number without a menu item; command() then has no enabled state to look at
// and goes on.
QAction* EditorWindow::command_action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// The special page is null until build_special_pane() has run, so show_pane() builds it before
// asking here.
QWidget* EditorWindow::pane_widget(editor_pane p) const {
    switch (p) {
        case editor_pane::message: return message_page_;
        case editor_pane::attachments: return attach_page_;
        case editor_pane::special: return special_page_;
    }
    return nullptr;
}

void EditorWindow::build_message_pane(const editor_fields& f) {
    message_page_ = new QWidget(panes_);
    message_->setupUi(message_page_);
    panes_->addWidget(message_page_);
    text_ = message_->id_111;
    subject_field()->setMaxLength(static_cast<int>(editor_subject_length));

    loading_ = true;
    to_field()->setText(from_ansi(f.to));
    subject_field()->setText(from_ansi(f.subject));
    cc_field()->setText(from_ansi(f.cc));
    text_->setPlainText(from_ansi(f.body));
    loading_ = false;
    to_field()->setModified(false);
    text_->document()->setModified(false);

    const settings_record& s = settings();
    message_->id_109->setChecked(f.confirm_reading);
    message_->id_110->setChecked(f.confirm_delivery);
    message_->id_106->setChecked(f.copy_self);
    // While copy to self is always asked, the box has no say.
    message_->id_106->setEnabled(!s.copy_self_ask);
    message_->id_107->setChecked(f.urgent);
    // Encryption belongs to a part not in the program.
    message_->id_108->setEnabled(editor_encryption_available());
    // The "?" buttons pop up the recently-used addresses beside To and Cc.
    message_->id_970->setEnabled(address_book_service_available());
    message_->id_971->setEnabled(address_book_service_available());
    connect(message_->id_970, &QPushButton::clicked, this, [this] { quick_address_lookup(to_field()); });
    connect(message_->id_971, &QPushButton::clicked, this, [this] { quick_address_lookup(cc_field()); });

    // The signature box names the chosen set's digit, or "-" for none.
    QCheckBox* sig = message_->id_100;
    // The form's label is kept as a pattern, because show_set() overwrites the text of the box:
    // for set 3 "%c" becomes "3", for set 0 it becomes "-".
    const QString sig_format = sig->text();
    // The setting counts sets from 0 and the box from 1, so a setting of 0 means set 1.
    const int default_set = s.default_signature + 1;
    auto show_set = [sig, sig_format](int set) {
        QString mark = set > 0 ? QString::number(set) : QStringLiteral("-");
        sig->setText(QString(sig_format).replace(QStringLiteral("%c"), mark));
        // The number lives in this property; fields() reads it from there and not from the tick.
        sig->setProperty("set", set);
    };
    show_set(f.signature_set);
    sig->setChecked(f.signature_set > 0);
    // Without the signature files the box promises nothing: it shows the
    // message's set but cannot be changed.
    sig->setEnabled(signature_service_available());
    // Ticking the box chooses the set with SSIG; Cancel leaves the box as
    // it was.
    connect(sig, &QCheckBox::clicked, this, [this, sig, show_set, default_set](bool on) {
        if (!signature_service_available()) {
            show_set(on ? default_set : 0);
            return;
        }
        if (!on) {
            show_set(0);
            return;
        }
        int set = choose_signature(sig->property("set").toInt(), this);
        // The click has already flipped the box, so after Cancel the tick is rebuilt from the
        // stored set. setChecked() does not emit clicked, so this handler is not entered again.
        if (set < 0) {
            sig->setChecked(sig->property("set").toInt() > 0);
            return;
        }
        show_set(set);
        sig->setChecked(set > 0);
    });

    connect(subject_field(), &QLineEdit::textChanged, this, [this] { set_title(); });
    // contentsChange comes first and tells how many characters were added; contentsChanged follows
    // and does the wrapping. A change that adds nothing, or one made under loading_, does not set
    // typed_ and so leads to no wrap.
    connect(text_->document(), &QTextDocument::contentsChange, this,
            [this](int, int, int added) { typed_ = typed_ || (!loading_ && added > 0); });
    connect(text_->document(), &QTextDocument::contentsChanged, this, [this] { wrap_after_typing(); });
    text_->insert_hook = [this](const QMimeData* m) { return insert_text(m); };
    text_->window_key = [this](const QKeySequence& k) {
        // Claims a key for the menu when an enabled item has it. Undo, cut, copy, paste and select
        // all stay with the control, which handles them itself; a disabled item claims nothing, so
        // its key keeps whatever use the control has for it.
        for (const auto& [id, a] : actions_)
            if (a->isEnabled() && a->shortcuts().contains(k) && id != ed_undo && id != ed_cut && id != ed_copy &&
                id != ed_paste && id != ed_select_all)
                return true;
        return false;
    };
    text_->setAcceptDrops(true);
}

void EditorWindow::build_attachments_pane() {
    attach_ = std::make_unique<Ui::AATTACH>();
    attach_page_ = new QWidget(panes_);
    attach_->setupUi(attach_page_);
    panes_->addWidget(attach_page_);
    attach_->id_404->addItems(file_types());
    attach_->id_404->setCurrentText(QString());
    attach_->id_405->addItems(encoding_names());
    attach_->id_79->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(attach_->id_550, &QPushButton::clicked, this, [this] { attachments_add(); });
    connect(attach_->id_551, &QPushButton::clicked, this, [this] { attachments_remove(); });
    // "?" beside the path: a recently-used directory is browsed.
    attach_->id_408->setEnabled(address_book_service_available());
    connect(attach_->id_408, &QPushButton::clicked, this, [this] {
        if (auto dir = choose_recent_directory(attach_->id_402))
            browse(QFile::decodeName(QByteArray(dir->data(), static_cast<qsizetype>(dir->size()))));
    });
    connect(attach_->id_406, &QListWidget::itemActivated, this, [this](QListWidgetItem* i) {
        attach_->id_403->setText(i->text());
        attachments_add();
    });
    // Clearing the list in browse() can report an empty current text; skipping it keeps a typed
    // name or wildcard in the field.
    connect(attach_->id_406, &QListWidget::currentTextChanged, this,
            [this](const QString& t) { if (!t.isEmpty()) attach_->id_403->setText(t); });
    connect(attach_->id_407, &QListWidget::itemActivated, this, [this](QListWidgetItem* i) {
        QString name = i->text();
        // One pair of brackets, added by browse(), comes off: "[..]" gives ".." and a directory
        // really named "[old]", listed as "[[old]]", gives "[old]".
        if (name.startsWith(QChar('[')) && name.endsWith(QChar(']'))) name = name.mid(1, name.size() - 2);
        browse(QDir(browse_dir_).absoluteFilePath(name));
    });
    // A name with a wildcard filters the file list.
    connect(attach_->id_403, &QLineEdit::returnPressed, this, [this] {
        const QString t = attach_->id_403->text();
        if (t.contains(QChar('*')) || t.contains(QChar('?'))) browse(browse_dir_);
        else attachments_add();
    });
    // The path takes the left half of a line, type and encoding a quarter
    // each; a long path keeps its file name in sight.
    QTreeWidget* list = attach_->id_79;
    list->setTextElideMode(Qt::ElideLeft);
    // Fixed sections without a stretched last one leave the widths to eventFilter(), which sets
    // them whenever the viewport is resized.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(QHeaderView::Fixed);
    list->viewport()->installEventFilter(this);
    const std::string& last = last_file_directory();
    browse(last.empty() ? QDir::homePath() : local_path_text(last));
    refresh_attachment_list();
}

void EditorWindow::build_special_pane() {
    // Built once and then kept, so the values typed stay when the user switches panes. Bcc, reply
    // address and expiry start from what the window opened with, the widths and MIME from their
    // present state.
    if (special_page_) return;
    special_ = std::make_unique<Ui::EDMAIL2>();
    special_page_ = new QWidget(panes_);
    special_->setupUi(special_page_);
    panes_->addWidget(special_page_);
    accept_address_drops(special_->id_141);
    const settings_record& s = settings();
    special_->id_141->setText(from_ansi(start_.bcc));
    special_->id_142->setText(from_ansi(start_.reply_to));
    special_->id_145->setValue(start_.expiry.year);
    special_->id_146->setValue(start_.expiry.month);
    special_->id_147->setValue(start_.expiry.day);
    special_->id_148->setValue(start_.expiry.hour);
    special_->id_149->setValue(start_.expiry.minute);
    special_->id_143->setValue(width_);
    special_->id_150->setValue(tab_width_);
    special_->id_152->setChecked(mime_);
    special_->id_153->setChecked(s.copy_self_ask);
    special_->id_154->setChecked(s.ask_copy_self_folder);
    connect(special_->id_152, &QCheckBox::toggled, this, [this](bool on) { mime_ = on; });
}

void EditorWindow::build_column() {
    const std::pair<QPushButton*, int> buttons[] = {
        {column_->id_137, ed_button_edit}, {column_->id_136, ed_button_attach}, {column_->id_138, ed_button_special},
        {column_->id_139, ed_button_send}, {column_->id_140, ed_button_cancel}};
    for (auto [b, id] : buttons) {
        connect(b, &QPushButton::clicked, this, [this, id] {
            switch (id) {
                case ed_button_edit: show_pane(editor_pane::message); break;
                case ed_button_attach: show_pane(editor_pane::attachments); break;
                case ed_button_special: show_pane(editor_pane::special); break;
                case ed_button_send: send(); break;
                case ed_button_cancel: close_editor(); break;
            }
        });
    }
}

void EditorWindow::build_menu() {
    // A menu is created at the first table row that names it, so the table's order gives the order
    // in the menu bar; later rows with the same name find the menu here.
    std::map<std::string_view, QMenu*> menus;
    for (const editor_command& c : editor_command_table()) {
        QMenu*& menu = menus[c.menu];
        if (!menu) menu = menu_bar_->addMenu(QString::fromLatin1(c.menu.data(), static_cast<qsizetype>(c.menu.size())));
        if (c.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromLatin1(c.text.data(), static_cast<qsizetype>(c.text.size())));
        a->setObjectName(QStringLiteral("cmd_%1").arg(c.id));
        a->setData(c.id);
        addAction(a);
        // Each editor's keys work while it has the focus; the keys of the
        // main window's menu stay the main window's, which passes them on.
        set_document_key(a, QString::fromLatin1(c.keys.data(), static_cast<qsizetype>(c.keys.size())));
        if (std::string_view second = editor_second_key(c.id); !second.empty() && !a->shortcut().isEmpty())
            a->setShortcuts({a->shortcut(), QKeySequence(QString::fromLatin1(second.data(),
                                                                             static_cast<qsizetype>(second.size())))});
        const int id = c.id;
        // Items go through the window message, as a command from another window would, so both
        // meet the enabled check in command().
        connect(a, &QAction::triggered, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
        actions_[id] = a;
    }
    // The send key also answers on the numeric keypad.
    if (QAction* a = command_action(ed_button_send); a && !a->shortcut().isEmpty())
        a->setShortcuts({a->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter)});
    // Counts on the command table listing this number: operator[] would hand back a null action
    // for one it lacks.
    actions_[ed_enlarge_editor]->setCheckable(true);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Limits Escape to the editor that holds the focus, since several can be open in one main
    // window.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] { close_editor(); });
}

void EditorWindow::enable_commands() {
    const editor_services services = current_editor_services();
    // Enabling depends on the services present and on the pane, so show_pane() calls this after it
    // has set pane_. The Send button of the column is no menu action and is set by itself.
    for (auto& [id, a] : actions_) a->setEnabled(editor_command_enabled(id, services, pane_));
    column_->id_139->setEnabled(services.send);
}

void EditorWindow::show_pane(editor_pane p) {
    // The order is fixed: the special pane's values are taken while pane_ still names it, the page
    // is built before pane_widget() is asked for it, and pane_ is set before the commands are
    // enabled by it.
    if (pane_ == editor_pane::special && p != editor_pane::special) leave_special_pane();
    if (p == editor_pane::special) build_special_pane();
    pane_ = p;
    panes_->setCurrentWidget(pane_widget(p));
    enable_commands();
    switch (p) {
        // With the header hidden the To field cannot take the focus, so the text gets it.
        case editor_pane::message: (header_hidden_ ? static_cast<QWidget*>(text_) : to_field())->setFocus(); break;
        case editor_pane::attachments: attach_->id_403->setFocus(); break;
        case editor_pane::special: special_->id_141->setFocus(); break;
    }
}

// The message width and the tab width apply to this window in either case. Boxes 144 and 151
// decide whether they also go into the settings, from which editors opened later start. Text
// already written is not wrapped again.
void EditorWindow::leave_special_pane() {
    if (!special_) return;
    settings_record& s = settings();
    if (special_->id_143->value() != width_) width_ = special_->id_143->value();
    if (special_->id_144->isChecked()) s.line_length = width_;
    if (special_->id_150->value() != tab_width_) {
        tab_width_ = special_->id_150->value();
        apply_tab_width();
    }
    if (special_->id_151->isChecked()) s.tab_width = static_cast<std::uint8_t>(tab_width_);
}

void EditorWindow::apply_editor_font() {
    const font_description& d = settings().editor_font;
    font_ = d.face.empty() && d.height == 0 ? QApplication::font() : font_create(d);
    text_->setFont(font_);
    // Tab stops are set in pixels, so a new font needs them worked out again.
    apply_tab_width();
}

void EditorWindow::apply_tab_width() {
    // With a tab width the text keeps the Tab key and has tab stops every
    // that many characters; without, Tab moves between controls.
    text_->setTabChangesFocus(tab_width_ == 0);
    if (tab_width_ > 0) {
        // The stops are counted in character widths: at 7 pixels a character and a tab width of 8
        // they lie 56 pixels apart. A font that reports no width falls back on Qt's average.
        int cw = font_char_width(&font_);
        if (cw <= 0) cw = QFontMetrics(font_).averageCharWidth();
        text_->setTabStopDistance(static_cast<qreal>(cw * tab_width_ * tab_units_per_char));
    }
}

void EditorWindow::set_title() {
    QString subject = subject_field()->text();
    QString t = subject.isEmpty() ? QStringLiteral("New message") : subject;
    setWindowTitle(t);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowTitle(t);
}

editor_fields EditorWindow::fields() const {
    editor_fields f;
    f.to = to_ansi(to_field()->text());
    f.cc = to_ansi(cc_field()->text());
    f.subject = to_ansi(subject_field()->text());
    f.body = to_ansi(text_->toPlainText());
    f.confirm_reading = message_->id_109->isChecked();
    f.confirm_delivery = message_->id_110->isChecked();
    f.copy_self = message_->id_106->isChecked();
    f.urgent = message_->id_107->isChecked();
    f.signature_set = message_->id_100->property("set").toInt();
    f.use_mime = mime_;
    f.attachments = attachments_;
    if (special_) {
        f.special_options = true;
        f.bcc = to_ansi(special_->id_141->text());
        f.reply_to = to_ansi(special_->id_142->text());
        f.prompt_copy_self = special_->id_153->isChecked();
        f.prompt_copy_self_folder = special_->id_154->isChecked();
        f.expiry = {special_->id_145->value(), special_->id_146->value(), special_->id_147->value(),
                    special_->id_148->value(), special_->id_149->value()};
    } else {
        // Without the pane, what the window opened with goes on.
        f.bcc = start_.bcc;
        f.reply_to = start_.reply_to;
        f.expiry = start_.expiry;
        // The special options are in use when one of these was set at the start: a Bcc alone is
        // enough, as is an expiry year other than 0.
        f.special_options = !f.bcc.empty() || !f.reply_to.empty() || f.expiry.year != 0;
        f.prompt_copy_self = settings().copy_self_ask;
        f.prompt_copy_self_folder = settings().ask_copy_self_folder;
    }
    return f;
}

bool EditorWindow::edited() const {
    // Looks at the To field and the message text alone; a changed subject or Cc does not count.
    // After a successful send it is false whatever was typed.
    return !sent_ && (to_field()->isModified() || text_->document()->isModified());
}

// ---------------------------------------------------------------------------
// Procedure and commands.

long EditorWindow::edmail_proc(handle, unsigned msg, wparam w, lparam l) {
    // Answers 0 for a message it does not know. For msg_query_end the question is put only when
    // edited() is true, so an untouched editor agrees to the end of the program without asking.
    switch (msg) {
        case msg_command: return command(static_cast<int>(w)) ? 1 : 0;
        case msg_add_attachment: {
            if (!l) return 0;
            return add_attachment(reinterpret_cast<const char*>(l), attachment_encoding::program_decides, {}) ? 1 : 0;
        }
        case msg_editor_font: apply_editor_font(); return 1;
        case msg_close: close_editor(); return 1;
        case msg_query_end: return edited() && !ask_discard() ? query_end_refused : 1;
        case msg_end_session:
            // The user has answered for this window when the program ends:
            // closing it then does not ask again.
            discard_answered_ = w == 1;
            return 1;
    }
    return 0;
}

bool EditorWindow::command(int id) {
    // A disabled item is refused also when its number arrives as a message and not from the menu.
    if (QAction* a = command_action(id); a && !a->isEnabled()) return false;
    switch (id) {
        case ed_message_pane: show_pane(editor_pane::message); return true;
        case ed_attachments_pane: show_pane(editor_pane::attachments); return true;
        case ed_special_pane: show_pane(editor_pane::special); return true;
        case ed_button_send: return send();
        case ed_import: import_file(); return true;
        case ed_save_draft: save_as_draft(); return true;
        case ed_glossary_expand: expand_glossary(); return true;
        case ed_glossary_edit: edit_glossary(this); return true;
        case ed_save_window_size: {
            QWidget* f = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
            settings().editor_size = {f->width(), f->height()};
            return true;
        }
        case ed_find: find(false, false); return true;
        case ed_replace: find(true, false); return true;
        case ed_find_again: find(last_was_replace_, true); return true;
        case ed_delete_line: delete_range(current_line(text_utf16(), static_cast<std::size_t>(text_->textCursor().position()))); return true;
        case ed_delete_word: delete_range(word_right(text_utf16(), static_cast<std::size_t>(text_->textCursor().position()))); return true;
        case ed_reformat: reformat(false); return true;
        case ed_indent: reformat(true); return true;
        case ed_enlarge: enlarge(); return true;
        case ed_enlarge_editor: toggle_header(); return true;
        case ed_font: choose_font(); return true;
        case ed_quick_lookup: quick_lookup(); return true;
        case ed_address_books:
        case ed_local_users:
        case ed_distribution_lists:
        case ed_mhs_directory:
        case ed_logged_in_users:
            // The main window's windows for these paste into the field
            // used before them; the editor's items share their numbers.
            for (handle f : windows_of_class("FRAME")) send_message(f, msg_command, static_cast<wparam>(id));
            return true;
        case ed_undo: case ed_cut: case ed_copy: case ed_paste: case ed_clear: case ed_select_all:
            edit_command(id);
            return true;
    }
    // The rest belongs to parts of the program that are not there; their
    // items are disabled and nothing is done.
    return false;
}

void EditorWindow::save_as_draft() {
    // What the fields do not show (a reply's threading lines) is kept too.
    auto record = base_ ? copy_record(*base_) : new_record(false);
    // The copy takes the visible fields and base_ stays as it was, so a later save or send starts
    // from it afresh. save_draft() then updates current_draft_ through its reference, and the next
    // save offers to replace that file.
    collect_fields(fields(), *record, settings());
    save_draft(*record, current_draft_, draft_stationery_, this);
}

void EditorWindow::quick_lookup() {
    // The address fields: To, Cc and Blind CC.
    auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // Blind CC is found by its object name because the special pane, and with it special_, may not
    // exist yet.
    bool address = e && isAncestorOf(e) &&
                   (e == to_field() || e == cc_field() || e->objectName() == QStringLiteral("id_141"));
    if (!address || !quick_key_lookup(e)) current_host().beep();
}

void EditorWindow::expand_glossary() {
    QWidget* w = QApplication::focusWidget();
    // With the focus outside this editor the message text is taken; a control inside it that is
    // neither kind of text field only gets a beep.
    if (!w || !isAncestorOf(w)) w = text_;
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) expand_abbreviation(t);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) expand_abbreviation(e);
    else QApplication::beep();
}

void EditorWindow::edit_command(int id) {
    QWidget* w = QApplication::focusWidget();
    // With the focus elsewhere, the message text takes the command while its pane shows; on the
    // other panes w becomes null, both casts fail and nothing happens.
    if (!w || !isAncestorOf(w)) w = pane_ == editor_pane::message ? static_cast<QWidget*>(text_) : nullptr;
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        switch (id) {
            case ed_undo: t->undo(); break;
            case ed_cut: t->cut(); break;
            case ed_copy: t->copy(); break;
            case ed_paste: t->paste(); break;  // the message text re-wraps it
            case ed_clear: t->textCursor().removeSelectedText(); break;
            case ed_select_all: t->selectAll(); break;
        }
        return;
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        switch (id) {
            case ed_undo: e->undo(); break;
            case ed_cut: e->cut(); break;
            case ed_copy: e->copy(); break;
            case ed_paste: e->paste(); break;
            case ed_clear: e->del(); break;
            case ed_select_all: e->selectAll(); break;
        }
    }
}

// ---------------------------------------------------------------------------
// The message text.

edit_text EditorWindow::text_utf16() const { return text_->toPlainText().toStdU16String(); }

// Replaces the range from start to end as one undo step. Positions are UTF-16 units of the plain
// text, which match cursor positions. characterCount() includes the closing paragraph mark, so the
// last valid caret is one less: an empty document counts 1 and the caret stays at 0. Callers set
// loading_ around it.
void EditorWindow::apply(const text_edit& e) {
    QTextCursor c = text_->textCursor();
    c.beginEditBlock();
    c.setPosition(static_cast<int>(e.start));
    c.setPosition(static_cast<int>(e.end), QTextCursor::KeepAnchor);
    c.insertText(text_of(e.replacement));
    c.endEditBlock();
    c.setPosition(static_cast<int>(std::min<std::size_t>(e.caret, static_cast<std::size_t>(text_->document()->characterCount() - 1))));
    text_->setTextCursor(c);
}

void EditorWindow::wrap_after_typing() {
    // Word wrap follows typing, not loading or the window's own edits.
    if (!typed_ || loading_) return;
    typed_ = false;
    QTextCursor c = text_->textCursor();
    QTextBlock block = c.block();
    // Only the line with the caret is examined, and the positions that come back count from its
    // start: with the block at 200, a start of 70 means position 270 in the document.
    auto e = wrap_at_caret(block.text().toStdU16String(), static_cast<std::size_t>(c.positionInBlock()), width_);
    if (!e) return;
    const int base = block.position();
    // Set before the insertion, because inserting fires the same two signals again and would start
    // a wrap from inside the wrap.
    loading_ = true;
    QTextCursor w(text_->document());
    // Joins the typing step, so that one undo takes back the typed character and the wrap
    // together.
    w.joinPreviousEditBlock();
    w.setPosition(base + static_cast<int>(e->start));
    w.insertText(QString::fromStdU16String(e->replacement));
    w.endEditBlock();
    c.setPosition(base + static_cast<int>(e->caret));
    text_->setTextCursor(c);
    loading_ = false;
}

bool EditorWindow::insert_text(const QMimeData* m) {
    // Files dropped on the text become attachments.
    if (m->hasUrls()) {
        bool any = false;
        // add_attachment() stands before any, so that each local file is tried even after one has
        // succeeded. If none is taken, the text that came with the data, when there is some, is
        // inserted instead.
        for (const QUrl& u : m->urls())
            if (u.isLocalFile()) any = add_attachment(local_path_bytes(u.toLocalFile()), attachment_encoding::program_decides, {}) || any;
        if (any) return true;
    }
    if (!m->hasText()) return false;
    // Pasted text is re-wrapped at the message width, quotation kept.
    insert_lines(from_ansi(quoted_paste(to_ansi(m->text()), width_)));
    return true;
}

void EditorWindow::insert_lines(const QString& text) {
    loading_ = true;
    QTextCursor c = text_->textCursor();
    c.beginEditBlock();
    // Goes to the start of the line holding the caret and drops the selection, so the new text
    // lands in front of that line and selected text is kept, unlike in insert_at_caret().
    c.movePosition(QTextCursor::StartOfBlock);
    c.insertText(text);
    c.endEditBlock();
    text_->setTextCursor(c);
    loading_ = false;
}

void EditorWindow::insert_at_caret(const QString& text) {
    loading_ = true;
    text_->textCursor().insertText(text);
    loading_ = false;
}

void EditorWindow::delete_range(text_range r) {
    if (r.end <= r.start) return;
    loading_ = true;
    apply({r.start, r.end, {}, r.start});
    loading_ = false;
}

void EditorWindow::reformat(bool with_indent) {
    reformat_options o;
    o.width = width_;
    o.quote_prefix = from_ansi(settings().quote_prefix).toStdU16String();
    if (with_indent) {
        IndentDialog d(width_, this);
        if (d.exec() != QDialog::Accepted) return;
        o.indent = d.kind();
        o.indent_width = d.spaces();
    }
    text_edit e = reformat_paragraph(text_utf16(), static_cast<std::size_t>(text_->textCursor().position()), o);
    // An edit with an empty range and no replacement is the sign that there is nothing to change;
    // a plain deletion has its end beyond its start and goes on.
    if (e.start == e.end && e.replacement.empty()) return;
    loading_ = true;
    apply(e);
    loading_ = false;
}

void EditorWindow::find(bool replace, bool again) {
    // This value is what a repeat uses. After "Replace all", Find again therefore replaces just
    // the next match, since last_was_replace_ records only which dialog was used.
    editor_find_request q = replace ? editor_find_request::replace : editor_find_request::find;
    if (!again || remembered_text_find().text.isEmpty()) {
        q = ask_editor_find(replace, this);
        if (q == editor_find_request::cancelled) return;
        last_was_replace_ = replace;
    }
    const find_options o = remembered_find_options();
    const edit_view with = remembered_replacement();
    QTextCursor c = text_->textCursor();
    if (q == editor_find_request::replace_all) {
        edit_text t = text_utf16();
        // Starts at the near side of the selection so that a selected match is replaced too: with
        // 10 to 13 selected, from is 10 going down and 13 going up.
        const auto from = static_cast<std::size_t>(o.down ? c.selectionStart() : c.selectionEnd());
        if (replace_all(t, from, o, with) == 0) {
            current_host().beep();
            return;
        }
        loading_ = true;
        // The changed text goes in as one edit over the whole document, so a single undo brings
        // everything back; apply() limits the caret if the text has become shorter than from.
        apply({0, static_cast<std::size_t>(text_->document()->characterCount() - 1), t, from});
        loading_ = false;
        return;
    }
    const edit_text t = text_utf16();
    // Starts at the far side, so the match selected by the last search is not found again: with 10
    // to 13 selected, from is 13 going down and 10 going up.
    const auto from = static_cast<std::size_t>(o.down ? c.selectionEnd() : c.selectionStart());
    auto r = find_text(t, from, o);
    if (!r) {
        current_host().beep();
        return;
    }
    c.setPosition(static_cast<int>(r->start));
    c.setPosition(static_cast<int>(r->end), QTextCursor::KeepAnchor);
    if (q == editor_find_request::replace) {
        loading_ = true;
        c.insertText(QString::fromStdU16String(edit_text(with)));
        loading_ = false;
        // The cursor now stands behind the inserted text. Selecting that text makes the next
        // search go on beyond it, so a replacement that contains the search text is not matched
        // again.
        const int end = c.position();
        c.setPosition(static_cast<int>(r->start));
        c.setPosition(end, QTextCursor::KeepAnchor);
    }
    text_->setTextCursor(c);
}

void EditorWindow::import_file() {
    std::string path;
    if (!file_dialog(path, 260, file_mode_open)) return;
    auto bytes = read_file(path);
    if (!bytes) {
        current_host().beep();
        return;
    }
    std::string text = imported_text(*bytes);
    // A file written on this system is UTF-8 more often than not.
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Bytes that are not valid UTF-8 decode to the replacement character; one of them is enough to
    // have the whole file read as ANSI instead.
    if (shown.contains(QChar::ReplacementCharacter)) shown = from_ansi(text);
    text_->setUpdatesEnabled(false);
    insert_lines(shown);
    text_->setUpdatesEnabled(true);
}

void EditorWindow::enlarge() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea()) return;
    // A maximised or minimised window is made normal first, so that the geometry set next is the
    // one in force.
    sub->showNormal();
    sub->setGeometry(QRect(QPoint(0, 0), sub->mdiArea()->viewport()->size()));
}

void EditorWindow::toggle_header() {
    header_hidden_ = !header_hidden_;
    message_->header->setVisible(!header_hidden_);
    actions_[ed_enlarge_editor]->setChecked(header_hidden_);
    if (header_hidden_) text_->setFocus();
}

void EditorWindow::choose_font() {
    // After Cancel no window is told. Otherwise each open editor, this one included, reads the
    // font from the settings again.
    if (!font_select(settings().editor_font, nullptr, this)) return;
    for (handle h : windows_of_class("EDMAIL")) send_message(h, msg_editor_font);
}

// ---------------------------------------------------------------------------
// Sending and closing.

bool EditorWindow::ready_to_send(outgoing_record& record) {
    // Sending from the special pane does not pass through show_pane(), so its width and tab
    // settings are taken over here first.
    if (pane_ == editor_pane::special) leave_special_pane();
    editor_fields f = fields();
    if (f.to.empty() && !current_host().question(msg_send_without_to)) return false;
    if (f.subject.empty() && !current_host().question(msg_send_without_subject)) return false;
    collect_fields(f, record, settings());
    return validate_recipients(record, current_address_environment());
}

void EditorWindow::set_base_record(const outgoing_record& r) { base_ = copy_record(r); }

bool EditorWindow::send() {
    if (!send_service_available()) return false;
    // Each attempt works on a fresh copy, so a failed one leaves nothing behind in base_.
    auto record = base_ ? copy_record(*base_) : new_record(false);
    if (!ready_to_send(*record)) return false;
    // Taken before the record is handed over, so the recent list gets the addresses as they stood
    // after validation.
    const std::string to = record->to, cc = record->cc;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const delivery_state& delivery = dm::send_message(*record);
    QApplication::restoreOverrideCursor();
    // Each failed address has been reported; the others have the message.
    // The window stays with its text so that the address can be mended.
    if (!delivery.all_sent()) return false;
    // A copy to self that cannot be stored has been reported; the window
    // stays, so that the text is not lost with it.
    if (record->copy_self && !write_copy_to_self(*record)) return false;
    // Reached only when delivery and a requested copy to self have both worked, so until then the
    // draft file remains as a second copy. Stationery is kept for the next message.
    if (!origin_.draft_path.empty() && !origin_.stationery) ::unlink(origin_.draft_path.c_str());
    record_sent_addresses(to, cc);
    const bool queued = delivery.queued > 0;
    current_host().status(string_table_text(queued ? str_queued : str_sent)
                              .value_or(queued ? "Message queued for delivery." : "Message was sent successfully."));
    // The status bar's "%d queued" counts the new queue file at once.
    if (queued)
        for (handle f : windows_of_class("FRAME")) post_message(f, msg_refresh_count, 1);
    // Must come before close_editor(): it makes edited() false, and the window closes without
    // asking.
    sent_ = true;
    close_editor();
    return true;
}

bool EditorWindow::ask_discard() {
    std::string text = string_table_text(str_discard).value_or("Are you sure you want to discard");
    if (!text.empty() && text.back() != ' ') text += ' ';
    // With the fallback text and a subject of Lunch, the user reads "Are you sure you want to
    // discard Lunch?".
    text += to_ansi(windowTitle()) + "?";
    return text_box("Dovrel Mail", text, box_buttons::yes_no) == id_yes;
}

void EditorWindow::close_editor() { close_document_window(this); }

void EditorWindow::closeEvent(QCloseEvent* e) {
    // A further close event after the window has agreed to close passes at once, so the user is
    // not asked twice.
    if (closed_) {
        e->accept();
        return;
    }
    // The question is put only for an edited message that the end of the session has not already
    // settled; No keeps the window.
    if (!discard_answered_ && edited() && !ask_discard()) {
        e->ignore();
        return;
    }
    closed_ = true;
    e->accept();
}

// ---------------------------------------------------------------------------
// The attachments pane.

bool EditorWindow::mime_for_message() const { return mime_; }

// Returns false for a full list, a missing file or a refused MIME question, and adds nothing then.
// A missing file is reported in a box, while a full list is refused silently.
bool EditorWindow::add_attachment(const std::string& path, attachment_encoding encoding, const std::string& type) {
    if (attachments_.size() >= max_composed_attachments) return false;
    if (!file_exists(path)) {
        text_box("Dovrel Mail", string_table_text(str_not_found).value_or("The file cannot be found"), box_buttons::ok);
        return false;
    }
    // Encodings from mime upward in the enumeration need a MIME message, and the user may turn
    // MIME on for it. mime_ is set directly because the box exists only once the special pane has
    // been built.
    if (static_cast<int>(encoding) >= static_cast<int>(attachment_encoding::mime) && !mime_) {
        if (!current_host().question(msg_turn_mime_on)) return false;
        mime_ = true;
        if (special_) special_->id_152->setChecked(true);
    }
    attachment_entry a;
    a.path = path;
    a.send_name = std::string(file_name_part(path));
    a.type_text = type.substr(0, type_text_length);
    a.encoding = encoding;
    attachments_.push_back(std::move(a));
    refresh_attachment_list();
    return true;
}

void EditorWindow::attachments_add() {
    QString name = attach_->id_403->text().trimmed();
    if (name.isEmpty()) return;
    // A full path is taken whole; a plain name is in the directory shown.
    QString path = QFileInfo(name).isAbsolute() ? name : QDir(browse_dir_).filePath(name);
    // currentIndex() is -1 with nothing chosen; the maximum turns that into 0, the first encoding
    // in the list.
    auto encoding = static_cast<attachment_encoding>(std::max(0, attach_->id_405->currentIndex()));
    const std::string file = local_path_bytes(path);
    // The directory the file came from is offered again by "?".
    if (add_attachment(file, encoding, to_ansi(attach_->id_404->currentText()))) record_directory_of(file);
}

void EditorWindow::attachments_remove() {
    int row = attach_->id_79->indexOfTopLevelItem(attach_->id_79->currentItem());
    // Without a current row the index is -1. A row number serves as index into attachments_
    // because refresh_attachment_list() adds one item for each entry in the same order.
    if (row < 0 || static_cast<std::size_t>(row) >= attachments_.size()) return;
    attachments_.erase(attachments_.begin() + row);
    refresh_attachment_list();
}

bool EditorWindow::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Resize && attach_ && o == attach_->id_79->viewport()) {
        const int w = attach_->id_79->viewport()->width();
        attach_->id_79->header()->resizeSection(0, w / 2);
        attach_->id_79->header()->resizeSection(1, w / 4);
        // The last column takes what the integer divisions leave over: a width of 403 splits into
        // 201, 100 and 102.
        attach_->id_79->header()->resizeSection(2, w - w / 2 - w / 4);
    }
    return QWidget::eventFilter(o, e);
}

void EditorWindow::refresh_attachment_list() {
    QTreeWidget* list = attach_->id_79;
    list->clear();
    const QStringList names = encoding_names();
    for (const attachment_entry& a : attachments_) {
        int e = static_cast<int>(a.encoding);
        auto* item = new QTreeWidgetItem(list, {local_path_text(a.path), from_ansi(a.type_text),
                                                e >= 0 && e < names.size() ? names[e] : QString::number(e)});
        item->setToolTip(0, local_path_text(a.path));
    }
}

void EditorWindow::browse(const QString& dir) {
    QDir d(dir);
    // A missing directory is reported and the one shown before stays, with its lists.
    if (!d.exists()) {
        text_box("Dovrel Mail", string_table_text(str_not_found).value_or("The directory cannot be found"), box_buttons::ok);
        return;
    }
    browse_dir_ = d.absolutePath();
    attach_->id_402->setText(browse_dir_);
    // The name field doubles as the filter: "*.txt" limits the file list, while a plain name
    // leaves the filter empty and QDir then lists all readable files. Subdirectories are not
    // filtered.
    const QString typed = attach_->id_403->text();
    QStringList filter;
    if (typed.contains(QChar('*')) || typed.contains(QChar('?'))) filter << typed;
    attach_->id_406->clear();
    attach_->id_406->addItems(d.entryList(filter, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase));
    attach_->id_407->clear();
    if (!d.isRoot()) attach_->id_407->addItem(QStringLiteral("[..]"));
    for (const QString& sub : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        attach_->id_407->addItem(QStringLiteral("[%1]").arg(sub));
}

}  // namespace dm::ui
