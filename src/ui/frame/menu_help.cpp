/*
 * Walks the menus of a bar down through their sub-menus and connects the highlight signal of each
 * to the show callback, while the closed callback is tied to top-level menus alone.
 */
#include "ui/frame/menu_help.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "startup/menu_help_table.h"
#include "ui/kit/ansi_text.h"

namespace dm::ui {
namespace {

const char* const attached_property = "dm_menu_help";

void attach(QMenu* menu, const std::function<void(const QString&)>& show,
            const std::function<void()>& closed, bool top) {
    // The mark stops a repeated call from connecting a menu twice, which would run the callbacks
    // twice per event.
    if (menu->property(attached_property).toBool()) return;
    menu->setProperty(attached_property, true);
    QObject::connect(menu, &QMenu::hovered, menu, [show](QAction* a) {
        int id = a->menu() || !a->data().isValid() ? 0 : a->data().toInt();
        show(id ? from_ansi(menu_help_text(id)) : QString());
    });
    // A sub-menu can close while its parent stays open, and the prompt must not return then.
    if (top) QObject::connect(menu, &QMenu::aboutToHide, menu, [closed] { closed(); });
    for (QAction* a : menu->actions())
        if (a->menu()) attach(a->menu(), show, closed, false);
}

}  // namespace

void attach_menu_help(QMenuBar* bar, const std::function<void(const QString&)>& show,
                      const std::function<void()>& closed) {
    for (QAction* a : bar->actions())
        if (a->menu()) attach(a->menu(), show, closed, true);
}

}  // namespace dm::ui
