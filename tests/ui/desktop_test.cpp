// Saving the open document windows in DESKTOP.DM0 at exit and opening
// them again: titles, classes, reopen data, minimised windows, and the
// records that must be skipped.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>
#include <cstring>

#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "store/desktop_file.h"
#include "store/folder_file.h"
#include "ui/kit/commands.h"
#include "ui/frame/desktop.h"
#include "ui/folders/folder_commands.h"
#include "ui/frame/frame_window.h"
#include "ui/kit/messages.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "ui_test_support.h"

using namespace dm;

namespace {

// A document window of some class whose reopen data is its text.
class Doc : public QWidget {
public:
    // Sent back as the answer to msg_desktop_data, and handed to the opener again when the desktop
    // is restored.
    std::string data;
    // When false, the window answers 0 to the request for its data, and the desktop is saved
    // without it.
    bool saves = true;
    ui::handle h;
    Doc(const std::string& cls, std::string d) : data(std::move(d)) {
        // For msg_desktop_data, w holds the size of the caller's buffer and l its address. The
        // answer 1 says that the buffer has been filled; any other message gets 0.
        h = ui::register_window(this, cls, [this](ui::handle, unsigned msg, ui::wparam w, ui::lparam l) -> long {
            if (msg != ui::msg_desktop_data || !saves) return 0;
            // The smaller of the two sizes is copied, so long data is cut and not written past the
            // buffer. No closing zero is added after short data.
            std::memcpy(reinterpret_cast<std::uint8_t*>(l), data.data(), std::min<std::size_t>(w, data.size()));
            return 1;
        });
    }
};

// Needs a FrameWindow, since the document area belongs to it. The MDI window made by addSubWindow
// takes over the Doc, so no test deletes one.
QMdiSubWindow* open_doc(const std::string& cls, const std::string& data, const QString& title,
                        bool minimised = false) {
    auto* d = new Doc(cls, data);
    d->setWindowTitle(title);
    QMdiSubWindow* sub = ui::document_area()->addSubWindow(d);
    minimised ? sub->showMinimized() : sub->show();
    return sub;
}

// What an opener was given for one record. The defaulted comparison covers all four fields, so one
// QCOMPARE checks a whole record.
struct reopened {
    std::string cls, title, data;
    bool minimised;
    bool operator==(const reopened&) const = default;
};

}  // namespace

// Most tests here save a desktop with one frame window, destroy it, and restore from the file into
// a new one. The openers registered in init note each call in opened_, which shows what was read
// back and in what order.
class DesktopTest : public QObject {
    Q_OBJECT
    test::temp_dir* home_ = nullptr;
    std::vector<reopened> opened_;

private slots:
    // Runs once, before the first frame window is built.
    void initTestCase() { QVERIFY(test::open_program_resources()); }
    void init() {
        // The settings are global and some tests turn on save_desktop, so each test starts from
        // the defaults.
        settings() = settings_record{};
        home_ = new test::temp_dir;
        identity().home_dir = home_->path();
        opened_.clear();
        for (const char* cls : {"FOLDER", "ABOOK", "NOTE"})
            ui::register_desktop_class(cls, [this, cls](const desktop_record& r) {
                // Each call is noted before its window is opened. Two tests register another
                // opener for FOLDER, and the next init puts this one back.
                opened_.push_back({cls, r.title, desktop_data_path(r), r.minimised});
                QMdiSubWindow* sub =
                    open_doc(cls, desktop_data_path(r), QString::fromStdString(r.title), r.minimised);
                // The handle belongs to the document widget inside the MDI window, the one
                // registered under the class.
                return ui::window_handle(sub->widget());
            });
    }
    void cleanup() {
        delete home_;
        // The directory object is gone at this point, so its path must not stay behind in the
        // global identity.
        identity().home_dir.clear();
    }

    void desktopComesBackAtTheNextStart() {
        // Empty files will do, since these openers never read them. They must exist, though, as a
        // record whose file is missing is skipped.
        home_->write("WORK.DMM", "");
        home_->write("FRIENDS.DMR", "");
        std::string work = home_->file("WORK.DMM"), friends = home_->file("FRIENDS.DMR");
        settings().save_desktop = true;
        // QPointer turns null when the frame is destroyed, which lets the test see that the exit
        // command really ended it.
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        // The "(12)" must not come back: the title expected after the restore is plain "Work".
        open_doc("FOLDER", work, QStringLiteral("Work (12)"));
        open_doc("ABOOK", friends, QStringLiteral("Friends"));
        open_doc("NOTE", "memo", QStringLiteral("Memo"), true);
        auto* scratch = open_doc("SCRATCH", "", QStringLiteral("Scratch"));
        static_cast<Doc*>(scratch->widget())->saves = false;  // answers 0: not saved
        ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        // The frame may be deleted only after control returns to the event loop, so this waits and
        // keeps events running.
        QTRY_VERIFY(!f);

        auto records = read_desktop_file(ui::desktop_path());
        // Four windows were open, and SCRATCH is missing because it answered 0.
        QCOMPARE(records.size(), std::size_t(3));
        // From the bottom of the stack to the top: the window used last
        // comes back on top.
        QCOMPARE(records[2].class_name, std::string("ABOOK"));
        for (const auto& r : records) {
            QCOMPARE(r.minimised, r.class_name == "NOTE");
            // Elements 0 and 2 are the left and right edges, so a minimised window must be saved
            // with a real width.
            if (r.minimised) QVERIFY(r.minimised_rect[2] > r.minimised_rect[0]);
        }

        f = new ui::FrameWindow;
        f->show();
        QCOMPARE(ui::restore_desktop(ui::desktop_path()), 3);
        std::vector<reopened> want = {{"FOLDER", "Work", work, false},
                                      {"ABOOK", "Friends", friends, false},
                                      {"NOTE", "Memo", "memo", true}};
        QCOMPARE(opened_.size(), want.size());
        // Records are opened in file order, so opened_[i] belongs to records[i]. The expected
        // values are looked up by class, which spares the test from fixing the order of the lower
        // windows.
        for (std::size_t i = 0; i < records.size(); ++i)
            for (const auto& w : want)
                if (w.cls == records[i].class_name) QCOMPARE(opened_[i], w);
        int minimised = 0;
        for (QMdiSubWindow* sub : f->mdi_area()->subWindowList()) minimised += sub->isMinimized();
        QCOMPARE(minimised, 1);
        delete f;
    }

    void folderWindowsComeBack() {
        // Replaces the noting opener from init with the program's own way of restoring a folder
        // window.
        ui::register_desktop_class("FOLDER", [](const desktop_record& r) {
            return ui::restore_folder_window(r.data, r.title, r.minimised);
        });
        test::temp_dir newmail;
        newmail.write("DMAIL.INI", "");
        // The new mail folder is looked for in this directory. It lasts until the end of the test,
        // so the path is cleared again in the last line.
        identity().newmail_dir = newmail.path();
        std::string work = home_->file("WORK.DMM");
        QVERIFY(create_folder(work, "Work"));
        settings().save_desktop = true;
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        QVERIFY(ui::open_folder_window(work) != ui::no_window);
        QVERIFY(ui::open_new_mail_folder() != ui::no_window);
        QVERIFY(ui::open_folder_manager() != ui::no_window);
        ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        QTRY_VERIFY(!f);
        QCOMPARE(read_desktop_file(ui::desktop_path()).size(), std::size_t(3));

        f = new ui::FrameWindow;
        f->show();
        QCOMPARE(ui::restore_desktop(ui::desktop_path()), 3);
        QVERIFY(ui::find_folder_window(work) != ui::no_window);
        // The new mail folder is found under an empty path, where an ordinary folder is found
        // under its file.
        QVERIFY(ui::find_folder_window(std::string()) != ui::no_window);
        QCOMPARE(ui::windows_of_class("FOLMAN").size(), std::size_t(1));
        delete f;

        // Once its file is deleted, the folder stays closed.
        f = new ui::FrameWindow;
        QVERIFY(delete_folder(work));
        // The desktop file still holds the same three records. The one for the deleted folder is
        // passed over, and the other two are opened.
        QCOMPARE(ui::restore_desktop(ui::desktop_path()), 2);
        QCOMPARE(ui::find_folder_window(work), ui::no_window);
        delete f;
        identity().newmail_dir.clear();
    }

    // A folder path longer than the record's 78 bytes is kept relative to
    // the home mailbox directory when it lies there; a long path elsewhere
    // is left out with warning 954, never saved cut.
    void longFolderPathsAreKeptRelativeOrSaid() {
        ui::register_desktop_class("FOLDER", [](const desktop_record& r) {
            return ui::restore_folder_window(r.data, r.title, r.minimised);
        });
        test::recording_host boxes;
        // Below the home directory the path is 30 + 1 + 30 + 1 + 8 = 70 characters, which fits
        // into the record. With the home directory in front it no longer does.
        std::string deep = home_->file(std::string(30, 'd') + "/" + std::string(30, 'e'));
        QVERIFY(make_directories(deep));
        std::string inside = path_join(deep, "WORK.DMM");
        test::temp_dir other;
        // 50 + 1 + 30 + 1 + 7 = 89 characters follow the directory name, so this path is too long
        // wherever the temporary directory lies.
        std::string far = other.file(std::string(50, 'f') + "/" + std::string(30, 'g'));
        QVERIFY(make_directories(far));
        std::string outside = path_join(far, "FAR.DMM");
        // Guards the test itself: with shorter paths both folders would be saved whole and the
        // checks below would mean nothing.
        QVERIFY(inside.size() >= desktop_data_size && outside.size() >= desktop_data_size);
        QVERIFY(create_folder(inside, "Deep"));
        QVERIFY(create_folder(outside, "Far"));

        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        QVERIFY(ui::open_folder_window(inside) != ui::no_window);
        QVERIFY(ui::open_folder_window(outside) != ui::no_window);
        // Saving still counts as done when a window had to be left out. The warning alone tells
        // the user.
        QVERIFY(ui::save_desktop(f->mdi_area(), ui::desktop_path()));
        auto records = read_desktop_file(ui::desktop_path());
        QCOMPARE(records.size(), std::size_t(1));
        // The extra 1 drops the slash after the home directory, so the stored path starts with the
        // first directory below it.
        QCOMPARE(desktop_data_path(records[0]), inside.substr(home_->path().size() + 1));
        QVERIFY(boxes.saw("warning", 954));
        QCOMPARE(boxes.box_count(), std::size_t(1));
        delete f;

        f = new ui::FrameWindow;
        f->show();
        QCOMPARE(ui::restore_desktop(ui::desktop_path()), 1);
        // The window is found by its full path, so the relative one was joined to the home
        // directory again on restoring.
        QVERIFY(ui::find_folder_window(inside) != ui::no_window);
        delete f;
    }

    void recordsThatCannotComeBackAreSkipped() {
        std::vector<desktop_record> records(5);
        records[0].class_name = "FOLDER";  // its file was deleted
        std::strcpy(reinterpret_cast<char*>(records[0].data.data()), "/nowhere/GONE.DMM");
        records[1].class_name = "ABOOK";   // no path at all
        records[2].class_name = "UNKNOWN"; // nobody opens this class
        // This record has no data either, but NOTE does not stand for a file, so it is opened
        // where the ABOOK record is skipped.
        records[3].class_name = "NOTE";
        records[3].title = "Kept";
        records[4].class_name = "DLIST";   // not registered, and no file
        QVERIFY(write_desktop_file(ui::desktop_path(), records));
        // Garbage after the records: skipped too.
        auto bytes = read_file(ui::desktop_path());
        home_->write(desktop_file_name, *bytes + std::string(192, '\xEE') + "tail");

        auto* f = new ui::FrameWindow;
        QCOMPARE(ui::restore_desktop(ui::desktop_path()), 1);
        QCOMPARE(opened_.size(), std::size_t(1));
        QCOMPARE(opened_[0].title, std::string("Kept"));
        // A missing or empty file restores nothing.
        QCOMPARE(ui::restore_desktop(home_->file("NONE.DM0")), 0);
        home_->write("EMPTY.DM0", "");
        QCOMPARE(ui::restore_desktop(home_->file("EMPTY.DM0")), 0);
        delete f;
    }

    void aDesktopThatCannotBeWrittenIsReported() {
        test::recording_host boxes;
        auto* f = new ui::FrameWindow;
        open_doc("NOTE", "x", QStringLiteral("x"));
        // The directories in this path do not exist, so the file cannot be created. The call must
        // return false and show warning 952.
        QVERIFY(!ui::save_desktop(f->mdi_area(), home_->file("NO/SUCH/DIR/DESKTOP.DM0")));
        QVERIFY(boxes.saw("warning", 952));
        delete f;
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
