#include "ui/frame/menu_help.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/coding.h"
#include "startup/resource_file.h"
#include "ui/kit/ansi_text.h"

namespace dm::ui {
namespace {

constexpr std::size_t entry_size = 82;
constexpr std::size_t text_width = 80;
constexpr std::uint16_t end_of_table = 65535;
const char* const attached_property = "dm_menu_help";

void attach(QMenu* menu, const std::function<void(const QString&)>& show,
            const std::function<void()>& closed, bool top) {
    if (menu->property(attached_property).toBool()) return;
    menu->setProperty(attached_property, true);
    QObject::connect(menu, &QMenu::hovered, menu, [show](QAction* a) {
        int id = a->menu() || !a->data().isValid() ? 0 : a->data().toInt();
        show(id ? from_ansi(menu_help_text(id)) : QString());
    });
    if (top) QObject::connect(menu, &QMenu::aboutToHide, menu, [closed] { closed(); });
    for (QAction* a : menu->actions())
        if (a->menu()) attach(a->menu(), show, closed, false);
}

}  // namespace

std::map<int, std::string> parse_menu_help(std::string_view table) {
    std::map<int, std::string> out;
    auto b = as_bytes(table);
    for (std::size_t off = 0; off + entry_size <= b.size(); off += entry_size) {
        std::uint16_t id = get_u16le(b, off);
        if (id >= end_of_table) break;
        out.emplace(id, get_text(b, off + 2, text_width));
    }
    return out;
}

std::string menu_help_text(int id) {
    static const std::map<int, std::string> table = [] {
        auto bytes = resources().read_item(menu_help_item);
        return bytes ? parse_menu_help(*bytes) : std::map<int, std::string>{};
    }();
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}

void attach_menu_help(QMenuBar* bar, const std::function<void(const QString&)>& show,
                      const std::function<void()>& closed) {
    for (QAction* a : bar->actions())
        if (a->menu()) attach(a->menu(), show, closed, true);
}

}  // namespace dm::ui
