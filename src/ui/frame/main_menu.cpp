/*
 * Keeps the table of command handlers and builds the frame's menu bar, tying the two together by
 * command number. The frame menu is first filled from fixed lists, then completed by
 * complete_menu, which finds anchor items by number and inserts optional ones in front of them.
 * Whether an item is enabled depends on two separate facts, a property stored on the action and
 * the caller's served test, and only refresh_menu_enabled combines them. Any change to either
 * therefore shows only after that function runs again. The handlers, hooks and feature byte are
 * shared by the whole process and have no locking.
 */
#include "ui/frame/main_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/system_config.h"
#include "startup/user_db.h"
#include "ui/editor/signature_dialog.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_commands.h"

namespace dm::ui {
namespace {

// The map is created on the first call, so a handler can be registered even while other static
// objects are still being initialised.
std::map<int, frame_command>& registry() {
    static std::map<int, frame_command> r;
    return r;
}

std::function<void()> changed_hook;
std::uint8_t features = 0;
std::function<bool()> internet_test;
std::function<void(QMenuBar*, menu_kind)> extension_hook;

// A menu condition of the builder: an item it does not allow stays
// disabled even when its command is served.
const char* const allowed_property = "dm_allowed";

constexpr int str_file_servers = 58;
constexpr int str_enter_offline = 99;
constexpr int str_leave_offline = 100;
constexpr int str_user_management = 101;
constexpr int internet_texts = 87;

// Splits text at the first tab into label and key, so "&Print...\tCtrl+P" gives the label
// "&Print..." and the shortcut Ctrl+P. Text without a tab leaves the shortcut unset and claims no
// main-window key. The parent owns the action.
QAction* make_action(QObject* parent, int id, const QString& text,
                     const std::function<void(int)>& dispatch) {
    QString label = text.section(QChar('\t'), 0, 0);
    QString keys = text.section(QChar('\t'), 1);
    auto* a = new QAction(label, parent);
    a->setObjectName(QStringLiteral("cmd_%1").arg(id));
    a->setData(id);
    if (!keys.isEmpty()) {
        a->setShortcut(QKeySequence(keys));
        a->setShortcutContext(Qt::ApplicationShortcut);
        claim_main_window_key(a->shortcut(), id);
    }
    // The number is read from the action when it is triggered, not captured here, because
    // update_offline_items gives an existing action another number.
    QObject::connect(a, &QAction::triggered, a, [a, dispatch] { dispatch(a->data().toInt()); });
    return a;
}

// An entry with id 0 becomes a separator and its text is not read, which is why the lists may give
// nullptr there.
QMenu* add_menu(QMenuBar* bar, const char* title,
                std::initializer_list<std::pair<int, const char*>> items,
                const std::function<void(int)>& dispatch) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(title));
    for (const auto& [id, text] : items) {
        if (id == 0)
            menu->addSeparator();
        else
            menu->addAction(make_action(menu, id, QString::fromLatin1(text), dispatch));
    }
    return menu;
}

// Goes depth first: the items of a sub-menu are visited before the action that opens it. f also
// receives separators and sub-menu actions, so callers filter them out.
void for_each_action(QMenu* menu, const std::function<void(QAction*)>& f) {
    for (QAction* a : menu->actions()) {
        if (a->menu()) for_each_action(a->menu(), f);
        f(a);
    }
}

// The top-level titles themselves are not passed to f, only what lies inside their menus.
void for_each_action(QMenuBar* bar, const std::function<void(QAction*)>& f) {
    for (QAction* a : bar->actions())
        if (a->menu()) for_each_action(a->menu(), f);
}

// The menu that shows action a.
QMenu* menu_of(QAction* a) {
    for (QObject* o : a->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o)) return m;
    return nullptr;
}

// Puts a into the menu of `before`, in front of it.
void insert_before(QAction* before, QAction* a) {
    // When the anchor is in no menu, a keeps its old parent and is shown nowhere. Otherwise the
    // menu takes over ownership, so the action is deleted with the menu that shows it.
    if (QMenu* m = menu_of(before)) {
        a->setParent(m);
        m->insertAction(before, a);
    }
}

}  // namespace

// A second registration for the same id replaces the first handler. The hook runs after the table
// has changed, so a lookup made from it already finds the new handler.
void register_frame_command(int id, frame_command handler) {
    registry()[id] = std::move(handler);
    if (changed_hook) changed_hook();
}

void unregister_frame_command(int id) {
    // An id that was not registered changes nothing, so the hook is not called.
    if (!registry().erase(id)) return;
    if (changed_hook) changed_hook();
}

void set_frame_commands_changed_hook(std::function<void()> hook) { changed_hook = std::move(hook); }

// The pointer leads into the map itself: it survives the registration of other commands but
// dangles once this id is unregistered.
const frame_command* find_frame_command(int id) {
    auto it = registry().find(id);
    return it == registry().end() ? nullptr : &it->second;
}

void set_feature_byte(std::uint8_t b) { features = b; }
std::uint8_t feature_byte() { return features; }
// For example 0x2F has the high nibble 2 and is offered, 0x30 has 3 and is not; 0x05 is offered,
// since a zero high nibble is enough as long as the byte is not zero.
bool extended_features_offered(std::uint8_t b) { return b != 0 && (b >> 4) < 3; }

void set_internet_available(std::function<bool()> test) { internet_test = std::move(test); }
// The test is asked again at each call, but a menu holds the answer it got when it was completed.
bool internet_available() { return internet_test && internet_test(); }

void set_menu_extension_hook(std::function<void(QMenuBar*, menu_kind)> hook) {
    extension_hook = std::move(hook);
}

// Takes a snapshot of the program state, so that complete_menu depends on its argument alone for
// these conditions. A later change of state does not alter a menu already built.
menu_conditions current_menu_conditions() {
    menu_conditions c;
    c.feature_byte = features;
    const network_identity& id = identity();
    c.mhs_directory = mhs_directory_in_use(id);
    c.logged_in_greyed = id.module_flags & 0x4;
    c.network_module = !program().module_less;
    c.internet = internet_available();
    c.offline = program().offline;
    if (program().module_less) {
        const mailbox_config& m = mailbox_configuration();
        // The user database is searched only without the network module and with per-user
        // mailboxes; a user who is not found there counts as no administrator.
        if (m.flags & config_per_user) {
            auto me = find_user(id.user_name, m.newmail_template);
            c.user_management = me && me->administrator();
        }
    }
    return c;
}

// Answers the first match in menu order. Sub-menu actions and actions without data are passed
// over, so a separator is not mistaken for command 0.
QAction* find_command(QMenuBar* bar, int id) {
    QAction* found = nullptr;
    for_each_action(bar, [&](QAction* a) {
        if (!found && !a->menu() && a->data().isValid() && a->data().toInt() == id) found = a;
    });
    return found;
}

// Each group of items is added only when its anchor exists, so menus lacking "E&xit", "&Print..."
// or the local users item pass through without that group. The search for an item already present
// keeps a second call from adding the group twice. The properties set here do not grey anything by
// themselves.
void complete_menu(QMenuBar* bar, menu_kind kind, const menu_conditions& c,
                   const std::function<void(int)>& dispatch) {
    if (QAction* a = find_command(bar, cmd_extended_features))
        a->setProperty(allowed_property, extended_features_offered(c.feature_byte));
    if (QAction* a = find_command(bar, cmd_mhs_directory)) a->setProperty(allowed_property, c.mhs_directory);
    if (QAction* a = find_command(bar, cmd_logged_in_users))
        a->setProperty(allowed_property, !c.logged_in_greyed);

    if (QAction* exit = find_command(bar, cmd_exit); exit && c.network_module &&
                                                     !find_command(bar, cmd_file_servers)) {
        std::string text = string_table_text(str_file_servers).value_or("File ser&vers...");
        insert_before(exit, make_action(bar, cmd_file_servers, from_ansi(text), dispatch));
    }

    QAction* print = find_command(bar, cmd_print);
    // The settings item stands for the whole group: when it is present, the other mailer items and
    // the offline item are taken to be there too.
    if (print && c.internet && !find_command(bar, cmd_internet_settings)) {
        // Positions in the list count from 1, and each missing one falls back separately. With a
        // list of 3 texts, items 2 and 3 come from the resource file while 4, 5 and 6 use the
        // built-in English.
        auto texts = resources().read_list(internet_texts).value_or(std::vector<std::string>{});
        auto text = [&texts](std::size_t n, const char* fallback) {
            return from_ansi(n <= texts.size() ? texts[n - 1] : std::string(fallback));
        };
        const std::pair<int, std::pair<std::size_t, const char*>> items[] = {
            {cmd_internet_settings, {2, "&Internet mailer settings..."}},
            {cmd_check_pop3, {3, "Chec&k POP3 mail"}},
            {cmd_send_queued, {4, "&Send queued mail"}},
            {cmd_check_and_send, {5, "Check and sen&d mail"}},
            {cmd_delivery_queue, {6, "Mail in delivery &queue..."}},
        };
        // Inserting each item in front of the same anchor keeps the order of the array: the first
        // one inserted ends up furthest from "&Print...".
        for (const auto& [id, t] : items) insert_before(print, make_action(bar, id, text(t.first, t.second), dispatch));
        int offline_id = c.offline ? cmd_leave_offline : cmd_enter_offline;
        std::string ot = string_table_text(c.offline ? str_leave_offline : str_enter_offline)
                             .value_or(c.offline ? "Leave offline mode" : "Enter offline mode");
        QAction* off = make_action(bar, offline_id, from_ansi(ot), dispatch);
        // This name replaces the numbered one from make_action, since the number changes with the
        // mode and update_offline_items needs a fixed name to find the item.
        off->setObjectName(QStringLiteral("cmd_offline"));
        insert_before(print, off);
        // Inserted last, so the line falls between the offline item and "&Print...".
        if (QMenu* m = menu_of(print)) m->insertSeparator(print);
    }

    QAction* users = find_command(bar, cmd_local_users);
    if (users && c.user_management && !find_command(bar, cmd_user_management)) {
        std::string text = string_table_text(str_user_management).value_or("User management");
        insert_before(users, make_action(bar, cmd_user_management, from_ansi(text), dispatch));
        if (QMenu* m = menu_of(users)) m->insertSeparator(users);
    }
    // Runs on every call, even when nothing was inserted above, so a hook that adds items must
    // cope with a bar it has seen before.
    if (extension_hook) extension_hook(bar, kind);
}

// Changes the existing action in place, which keeps its position in the menu. The mail run items
// only get their property set here; refresh_menu_enabled must follow for them to turn grey or
// active.
void update_offline_items(QMenuBar* bar, bool offline) {
    QAction* off = bar->findChild<QAction*>(QStringLiteral("cmd_offline"));
    if (off) {
        off->setData(offline ? cmd_leave_offline : cmd_enter_offline);
        std::string t = string_table_text(offline ? str_leave_offline : str_enter_offline)
                            .value_or(offline ? "Leave offline mode" : "Enter offline mode");
        off->setText(from_ansi(t));
    }
    for (int id : {cmd_check_and_send, cmd_check_pop3, cmd_send_queued})
        if (QAction* a = find_command(bar, id)) a->setProperty(allowed_property, !offline);
}

void refresh_menu_enabled(QMenuBar* bar, const std::function<bool(int)>& served) {
    for_each_action(bar, [&](QAction* a) {
        if (a->menu() || a->isSeparator() || !a->data().isValid()) return;
        // An action without the property counts as allowed, so only items with a special condition
        // need it. Being allowed is not enough: the command must also be served.
        QVariant allowed = a->property(allowed_property);
        bool ok = !allowed.isValid() || allowed.toBool();
        a->setEnabled(ok && served(a->data().toInt()));
    });
}

QMenu* build_frame_menu(QMenuBar* bar, const std::function<void(int)>& dispatch,
                        const std::function<bool(int)>& served) {
    add_menu(bar, "&File",
             {{cmd_new_message, "&New message\tCtrl+N"},
              {cmd_read_new_mail, "Read ne&w mail\tCtrl+W"},
              {cmd_mail_folders, "&Mail folders...\tCtrl+L"},
              {cmd_open_saved_message, "&Open saved message..."},
              {0, nullptr},
              {cmd_noticeboards, "Notice&boards"},
              {0, nullptr},
              {cmd_print, "&Print...\tCtrl+P"},
              {cmd_printer_setup, "P&rinter setup..."},
              {0, nullptr},
              {cmd_exit, "E&xit"}},
             dispatch);
    add_menu(bar, "&Edit", {{cmd_select_all, "Select &all\tCtrl+A"}}, dispatch);
    add_menu(bar, "&Addresses",
             {{cmd_local_users, "&Local users...\tF2"},
              {cmd_address_books, "&Address books...\tF3"},
              {cmd_distribution_lists, "&Distribution lists...\tF6"},
              {cmd_logged_in_users, "Lo&gged-in users...\tF4"},
              {cmd_mhs_directory, "&MHS directory service..."}},
             dispatch);
    add_menu(bar, "Mail fi&ltering rules",
             {{cmd_rules_folder_opened, "Rules applied when folder is &opened..."},
              {cmd_rules_folder_closed, "Rules applied when folder is &closed..."},
              {cmd_copy_self_rules, "Edit &copy-self filtering rules..."},
              {cmd_general_rules, "Create/&edit general rule set..."}},
             dispatch);
    QMenu* settings_menu = add_menu(bar, "&Settings",
                                    {{cmd_general_settings, "&General settings...\tShift+F10"},
                                     {cmd_advanced_settings, "&Advanced settings..."},
                                     {cmd_mhs_settings, "&NetWare MHS Settings..."},
                                     {cmd_home_mailbox, "&Home mailbox location..."},
                                     {cmd_extended_features, "E&xtended features..."},
                                     {0, nullptr},
                                     {cmd_button_panel_settings, "B&utton panel..."},
                                     {cmd_viewers, "Attachment &viewers..."}},
                                    dispatch);
    // Signature sets and the glossary as sub-menus of Settings.
    QMenu* signatures = settings_menu->addMenu(QStringLiteral("Si&gnatures"));
    // Set 1 sends cmd_signature_first itself and set 9 sends cmd_signature_first + 8, so these
    // nine numbers must stay consecutive.
    for (int n = 1; n <= 9; ++n)
        signatures->addAction(make_action(signatures, cmd_signature_first + n - 1,
                                          QStringLiteral("Edit signature set &%1...").arg(n), dispatch));
    label_signature_menu(signatures);
    QMenu* glossary = settings_menu->addMenu(QStringLiteral("Gl&ossary"));
    glossary->addAction(make_action(glossary, cmd_glossary, QStringLiteral("&Create/edit..."), dispatch));

    add_menu(bar, "E&xtensions", {{cmd_extensions_manager, "Extensions &Manager..."}}, dispatch);
    QMenu* window_menu = add_menu(bar, "&Window",
                                  {{cmd_tile, "&Tile"},
                                   {cmd_cascade, "&Cascade"},
                                   {cmd_arrange_icons, "&Arrange icons"},
                                   {cmd_button_panel, "&Button panel"}},
                                  dispatch);
    add_menu(bar, "&Help",
             {{cmd_specific_help, "&Specific help\tF1"},
              {cmd_using_help, "&Using help"},
              {cmd_help_index, "Help &index"},
              {0, nullptr},
              {cmd_troubleshooting, "&Troubleshooting"},
              {cmd_technical_support, "Technical su&pport"},
              {cmd_help_drag_drop, "Help on &Drag and Drop"},
              {cmd_help_command_line, "&Commandline options"},
              {cmd_help_etiquette, "&Etiquette guidelines"},
              {0, nullptr},
              {cmd_about, "&About Dovrel Mail..."}},
             dispatch);
    // The order of these three calls matters: the optional items must exist before the offline
    // mode can mark them, and enabling comes last because it reads the properties the other two
    // set.
    complete_menu(bar, menu_kind::frame, current_menu_conditions(), dispatch);
    update_offline_items(bar, program().offline);
    refresh_menu_enabled(bar, served);
    return window_menu;
}

}  // namespace dm::ui
