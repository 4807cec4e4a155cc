/*
 * Shows the About box and the two text dialogs reached from it. about_box runs a modal dialog
 * whose buttons call show_text, which opens a second modal dialog on top with either the fixed
 * credits or the text program_information builds. That text merges a list from the resource file
 * with values gathered afresh at each call, so it shows the state at the moment of opening.
 */
#include "ui/frame/about_dialog.h"

#include <sys/utsname.h>

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>

#include "netmodule/netmodule.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "ui/kit/ansi_text.h"
#include "ui/frame/main_menu.h"
#include "ui/kit/message_box.h"
#include "ui/kit/pictures.h"
#include "ui_ABOUT.h"
#include "ui_AINFO.h"
#include "ui_BLURB.h"

namespace dm::ui {
namespace {

constexpr int info_list = 234;
constexpr int str_build = 114;

const char* const credits =
    "Dovrel Mail for Linux\n\n"
    "Written by the Dovrel Mail developers: the message store, the MIME "
    "reader, the Internet mailer, the windows and their pictures were made "
    "for this program.\n\n"
    "Built with Qt 6, OpenSSL and the GNU C++ library.";

// The system name with the first two numbers of the release: "6.8.0-41" has its second dot at
// index 3, so Linux gives "Linux 6.8". A release with fewer than two dots is kept whole, and a
// failing uname gives an empty string.
std::string platform_version() {
    utsname u{};
    if (uname(&u) != 0) return {};
    // The kernel's major and minor version.
    std::string r = u.release;
    auto first = r.find('.');
    auto second = first == std::string::npos ? first : r.find('.', first + 1);
    return std::string(u.sysname) + " " + r.substr(0, second);
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The form objects are local to each branch, but setupUi makes the widgets children of d, so text
// and ok stay valid as long as d does.
void show_text(QWidget* parent, bool info) {
    QDialog d(parent);
    QPlainTextEdit* text;
    QPushButton* ok;
    if (info) {
        Ui::AINFO f;
        f.setupUi(&d);
        text = f.id_101;
        ok = f.id_1;
        text->setPlainText(from_ansi(program_information()));
    } else {
        Ui::BLURB f;
        f.setupUi(&d);
        text = f.id_101;
        ok = f.id_1;
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text->setPlainText(QString::fromUtf8(credits));
    }
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    centre_on_screen(&d);
    d.exec();
}

}  // namespace

std::string program_information() {
    auto list = resources().read_list(info_list).value_or(std::vector<std::string>{});
    const std::string values[] = {
        version_text,
        string_table_text(str_build).value_or(""),
        program().module_less ? "Standalone" : "Network",
        identity().user_name,
        platform_version(),
        program().program_dir,
        identity().home_dir,
        identity().newmail_dir,
        env("TMP"),
        env("TEMP"),
        internet_available() ? "Enabled" : "Disabled",
        netmodule().loaded() ? netmodule().module_info() : std::string(),
    };
    std::string out;
    std::size_t next = 0;
    bool leading = true;
    // Once one line has held a "%", each later line uses up a value, with or without a "%" of its
    // own, so the list's lines and the order of values must be changed together. Lines past the
    // last value get an empty one.
    for (const std::string& line : list) {
        if (line.find('%') == std::string::npos && leading) {
            out += line;
        } else {
            leading = false;
            const std::string& v = next < std::size(values) ? values[next] : std::string();
            ++next;
            out += format_message(line, v, {});
        }
        out += "\r\n";
    }
    return out;
}

void about_box(QWidget* parent) {
    QDialog d(parent);
    Ui::ABOUT f;
    f.setupUi(&d);
    f.id_101->setText(QString::fromLatin1(version_text));
    f.id_504->setIcon(window_icon_of(window_icon::application));
    QObject::connect(f.id_504, &QPushButton::clicked, &d, [&d] { show_text(&d, false); });
    QObject::connect(f.id_505, &QPushButton::clicked, &d, [&d] { show_text(&d, true); });
    QObject::connect(f.id_1, &QPushButton::clicked, &d, &QDialog::accept);
    centre_on_screen(&d);
    d.exec();
}

}  // namespace dm::ui
