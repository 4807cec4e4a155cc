/*
 * Runs a modal open or save dialog over the local file system and hands back a full path. The OK
 * and Cancel buttons send commands to the registered window procedure, which calls accept() or
 * reject(). accept() decides what the typed name means: a wildcard sets the pattern, a directory
 * is entered, and another name is checked and stored in chosen_. Moves go through
 * enter_directory(), which sets dir_ and rebuilds the places and lists from it. file_dialog()
 * remembers the last directory for the whole process and reports it to the recent hook.
 */
#include "ui/controls/file_dialog.h"

#include "mime/charset.h"

#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>

#include "platform/fs.h"
#include "platform/host.h"
#include "startup/resource_file.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui_OPEN.h"

namespace dm::ui {
namespace {

// This and the next two accessors hold function-local statics, which are built on first use, so
// the setters work even during static initialisation.
std::string& last_dir() {
    static std::string d;
    return d;
}

std::function<void(std::string_view)>& recent_hook() {
    static std::function<void(std::string_view)> h;
    return h;
}

directory_chooser& recent_chooser() {
    static directory_chooser c;
    return c;
}

QString to_q(std::string_view local) {
    return QFile::decodeName(QByteArray(local.data(), static_cast<qsizetype>(local.size())));
}

std::string from_q(const QString& s) {
    QByteArray b = QFile::encodeName(s);
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Works on the text alone: "/a/b/../c" becomes "/a/c" without looking at the disk, so symbolic
// links are not followed.
std::string clean(const std::string& path) { return from_q(QDir::cleanPath(to_q(path))); }

std::string current_directory() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

std::string home_directory() {
    const char* h = std::getenv("HOME");
    return h && *h ? std::string(h) : std::string("/");
}

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// A name the user typed, made a path: "~/" is the home directory, a
// relative name lies in dir.
std::string resolve(const std::string& dir, const std::string& name) {
    if (name == "~") return home_directory();
    // Only the user's own home is expanded; "~name" is an ordinary relative name. With dir
    // "/home/u", "../x" gives "/home/x".
    if (name.rfind("~/", 0) == 0) return clean(path_join(home_directory(), name.substr(2)));
    if (!name.empty() && name[0] == '/') return clean(name);
    return clean(path_join(dir, name));
}

// Names of a directory's entries of one kind, sorted without regard to
// case. Hidden entries are listed only for a pattern that starts with a dot.
QStringList entries(const std::string& dir, bool directories, const std::string& pattern) {
    QStringList out;
    // The pattern decides about hidden directories as well, although it does not otherwise filter
    // directories.
    bool show_hidden = !pattern.empty() && pattern[0] == '.';
    for (const std::string& name : list_directory(dir)) {
        if (name[0] == '.' && !show_hidden) continue;
        bool is_dir = is_directory(path_join(dir, name));
        if (is_dir != directories) continue;
        if (!directories && !dos_match(pattern.empty() ? "*.*" : pattern, name)) continue;
        out << to_q(name);
    }
    out.sort(Qt::CaseInsensitive);
    return out;
}

}  // namespace

const std::string& last_file_directory() { return last_dir(); }

void set_recent_directory_chooser(directory_chooser chooser) { recent_chooser() = std::move(chooser); }

void set_recent_directory_hook(std::function<void(std::string_view dir)> hook) {
    recent_hook() = std::move(hook);
}

std::string local_file_name(std::string_view ansi_name) {
    // A name taken from a message in UTF-8 is already the file system's.
    if (is_multibyte_utf8(ansi_name)) return std::string(ansi_name);
    return from_q(from_ansi(ansi_name));
}
std::string ansi_path(std::string_view local_path) { return to_ansi(to_q(local_path)); }

FileDialog::FileDialog(std::string_view start, int mode, int title_string, std::size_t size,
                       QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::OPEN>()), mode_(mode), size_(size) {
    ui_->setupUi(this);
    handle_ = register_window(this, "OPEN", [this](handle h, unsigned msg, wparam w, lparam l) {
        return save_proc(h, msg, w, l);
    });
    // The title: the caller's string, else "Select a file" when asked for,
    // else the template's.
    std::optional<std::string> title;
    // A caller's string that is missing from the table leaves the template's title; it does not
    // fall through to the "Select a file" branch.
    if (title_string > 0) title = string_table_text(title_string);
    else if (mode & file_mode_title) title = string_table_text(str_select_a_file);
    if (title) setWindowTitle(from_ansi(*title));

    // The start: its last component is the pattern when it holds a
    // wildcard, otherwise the proposed name; the rest is the directory.
    std::string s = to_slashes(start);
    std::string dir, name;
    if (!s.empty() && is_directory(resolve(current_directory(), s))) {
        dir = s;
    } else {
        dir = directory_part(s);
        // For "/notes" the directory part can come back empty, which would be taken below as no
        // directory given and be replaced by the last one used.
        if (s.size() > 1 && s[0] == '/' && dir.empty()) dir = "/";
        name = std::string(file_name_part(s));
    }
    if (has_wildcard(name)) {
        pattern_ = name;
        name.clear();
    }
    // Without a directory in start, the one last accepted is used, or the process's current
    // directory the first time. One that no longer exists also ends at the current directory.
    if (dir.empty()) dir = last_dir().empty() ? current_directory() : last_dir();
    dir_ = resolve(current_directory(), dir);
    if (!is_directory(dir_)) dir_ = current_directory();

    QLineEdit* name_edit = ui_->id_101;
    QListWidget* files = ui_->id_103;
    QListWidget* dirs = ui_->id_104;
    QComboBox* places = ui_->id_105;
    QLineEdit* pattern = ui_->id_106;
    name_edit->setText(to_q(name));
    name_edit->selectAll();
    pattern->setText(to_q(pattern_));

    // Going through msg_command makes a click and a command sent to the window take the same path.
    connect(ui_->id_1, &QPushButton::clicked, this, [this] { send_message(handle_, msg_command, id_ok); });
    connect(ui_->id_2, &QPushButton::clicked, this, [this] { send_message(handle_, msg_command, id_cancel); });
    connect(files, &QListWidget::currentTextChanged, name_edit, &QLineEdit::setText);
    connect(files, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        take_name(item->text());
    });
    connect(dirs, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        enter_directory(resolve(dir_, from_q(item->text())));
    });
    connect(pattern, &QLineEdit::editingFinished, this, [this, pattern] {
        pattern_ = from_q(pattern->text().trimmed());
        refresh();
    });
    connect(places, &QComboBox::activated, this, [this, places](int i) {
        enter_directory(from_q(places->itemData(i).toString()));
    });

    const bool locked = mode & file_mode_lock_directory;
    dirs->setEnabled(!locked);
    places->setEnabled(!locked);
    // The button's state is set once here, so a chooser must be installed before the dialog is
    // built.
    ui_->id_107->setEnabled(!locked && recent_chooser());
    connect(ui_->id_107, &QPushButton::clicked, this, [this] {
        // A directory that is gone since it was used beeps.
        if (auto dir = recent_chooser()(ui_->id_102)) enter_directory(*dir);
    });
    fill_places();
    refresh();
    name_edit->setFocus();
}

FileDialog::~FileDialog() = default;

long FileDialog::save_proc(handle, unsigned msg, wparam w, lparam) {
    if (msg != msg_command) return 0;
    switch (static_cast<int>(w)) {
        case id_ok: accept(); return 1;
        case id_cancel: reject(); return 1;
    }
    return 0;
}

// Runs again at each change of directory, so media mounted while the dialog is open appear in the
// list.
void FileDialog::fill_places() {
    QComboBox* places = ui_->id_105;
    places->clear();
    std::vector<std::pair<std::string, QString>> list = {
        {home_directory(), tr("%1 (home)").arg(to_q(home_directory()))}, {"/", QStringLiteral("/")}};
    // Mounted media: what the desktop mounts under /media, /run/media and /mnt.
    if (auto mounts = read_file("/proc/self/mounts")) {
        std::size_t pos = 0;
        while (pos < mounts->size()) {
            std::size_t lf = mounts->find('\n', pos);
            std::string line = mounts->substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
            pos = lf == std::string::npos ? mounts->size() : lf + 1;
            // The mount point is the second field. In "/dev/sdb1 /media/u/DISK vfat rw 0 0" a is 9
            // and b is 23, so the 13 characters from position 10 are taken.
            std::size_t a = line.find(' ');
            std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
            if (b == std::string::npos) continue;
            std::string point = line.substr(a + 1, b - a - 1);
            if (point.rfind("/media/", 0) == 0 || point.rfind("/run/media/", 0) == 0 ||
                point.rfind("/mnt/", 0) == 0)
                list.emplace_back(point, to_q(point));
        }
    }
    int best = 0;
    std::size_t best_len = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        places->addItem(list[i].second, to_q(list[i].first));
        const std::string& p = list[i].first;
        // The character after the prefix must be a slash, so "/home/user2" is not inside
        // "/home/u". Equality is tested first, which keeps the index within dir_.
        bool inside = dir_ == p || (dir_.rfind(p, 0) == 0 && (p == "/" || dir_[p.size()] == '/'));
        // The longest match wins: for "/home/u/mail" with home "/home/u", the root matches with
        // length 1 and home with 7, so home is shown.
        if (inside && p.size() > best_len) {
            best = static_cast<int>(i);
            best_len = p.size();
        }
    }
    // This does not call enter_directory() again, because activated is emitted only for the user's
    // own choice.
    places->setCurrentIndex(best);
}

void FileDialog::refresh() {
    ui_->id_102->setText(to_q(dir_));
    QListWidget* files = ui_->id_103;
    QListWidget* dirs = ui_->id_104;
    QLineEdit* name_edit = ui_->id_101;
    QString keep = name_edit->text();
    // Refilling changes the current item, and its signal would overwrite the name field with a
    // listed file or nothing.
    files->blockSignals(true);
    files->clear();
    files->addItems(entries(dir_, false, pattern_));
    files->blockSignals(false);
    dirs->clear();
    // enter_directory() receives this through resolve(), which turns ".." into the parent; the
    // root has none.
    if (dir_ != "/") dirs->addItem(QStringLiteral(".."));
    dirs->addItems(entries(dir_, true, pattern_));
    name_edit->setText(keep);
}

void FileDialog::enter_directory(const std::string& dir) {
    if (mode_ & file_mode_lock_directory) return;
    std::string d = clean(dir);
    // Read permission is needed to list the names and search permission to reach the entries. A
    // failure beeps and leaves dir_ and the lists as they were.
    if (!is_directory(d) || ::access(d.c_str(), R_OK | X_OK) != 0) {
        current_host().beep();
        return;
    }
    dir_ = d;
    fill_places();
    refresh();
}

void FileDialog::take_name(const QString& text) {
    // Set again because the user may have edited the name since selecting the item, and accept()
    // reads only the field.
    ui_->id_101->setText(text);
    accept();
}

// OK and a double click on a file both end here. The tests run in order: wildcard and directory
// come before the path checks, since they change the view and keep the dialog open.
void FileDialog::accept() {
    QLineEdit* name_edit = ui_->id_101;
    std::string name = from_q(name_edit->text().trimmed());
    if (name.empty()) {
        current_host().beep();
        return;
    }
    const bool locked = mode_ & file_mode_lock_directory;
    if (locked && name.find('/') != std::string::npos) {
        current_host().beep();
        return;
    }
    if (has_wildcard(name)) {
        std::string dir = directory_part(name);
        pattern_ = std::string(file_name_part(name));
        ui_->id_106->setText(to_q(pattern_));
        name_edit->clear();
        if (!dir.empty()) enter_directory(resolve(dir_, dir));
        else refresh();
        return;
    }
    std::string path = resolve(dir_, name);
    if (is_directory(path)) {
        // Checked again because ".." and "~" contain no slash and pass the first test, yet resolve
        // to other directories.
        if (locked) {
            current_host().beep();
            return;
        }
        name_edit->clear();
        enter_directory(path);
        return;
    }
    std::string dir = directory_part(path);
    if (dir.empty()) dir = "/";
    // One byte is kept for a terminating zero: a size of 80 accepts paths of up to 79 bytes.
    if (!is_directory(dir) || path.size() + 1 > size_) {
        current_host().beep();
        return;
    }
    // In open mode nothing here checks that the file exists, so the caller must handle a missing
    // one. When saving, an answer other than Yes returns to the open dialog.
    if (!(mode_ & file_mode_open) && file_kind(path) != 0) {
        std::string text = string_table_text(str_overwrite_question)
                               .value_or("The name you have chosen is in use: do you want to "
                                         "overwrite the file?");
        if (text_box(to_ansi(windowTitle()), text, box_buttons::yes_no) != id_yes) return;
    }
    chosen_ = path;
    // The base class call ends exec(); an unqualified accept() would call this method again.
    QDialog::accept();
}

// path supplies the start and receives the result; after Cancel it is unchanged, and so is the
// remembered directory.
bool file_dialog(std::string& path, std::size_t size, int mode, int title_string) {
    FileDialog d(path, mode, title_string, size, dialog_owner());
    if (d.exec() != QDialog::Accepted) return false;
    path = d.chosen();
    std::string dir = directory_part(path);
    last_dir() = dir.empty() ? "/" : dir;
    // The hook gets a view of the remembered string, which the next accepted dialog overwrites, so
    // it must copy what it wants to keep.
    if (recent_hook()) recent_hook()(last_dir());
    return true;
}

}  // namespace dm::ui
