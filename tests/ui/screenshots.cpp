// Saves pictures of the main window and of the first setup dialog for the
// documentation: ui_screenshots DIRECTORY. Run it offscreen
// (QT_QPA_PLATFORM=offscreen) from the build's bin directory.
#include <QApplication>
#include <QMdiArea>
#include <QPixmap>
#include <cstdio>
#include <string>

#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "ui/frame/button_panel.h"
#include "ui/frame/frame_window.h"
#include "ui/setup/setup_dialogs.h"
#include "platform/fs.h"
#include "store/folder_table.h"
#include "ui/readers/part_reader.h"
#include "ui/readers/reader_open.h"
#include "ui/readers/reader_window.h"
#include "display/attachment_gather.h"
#include "display/viewer_defs.h"
#include "store/message_stream.h"
#include "store/new_mail.h"
#include "ui/attachments/attachments_dialog.h"
#include "ui/controls/file_dialog.h"
#include "ui/attachments/viewer_dialogs.h"
#include "temp_dir.h"
#include "ui_test_support.h"
#include "folder_test_support.h"
#include "ui/folders/folder_list_model.h"
#include "ui/folders/folder_manager.h"
#include "ui/folders/folder_window.h"
#include "ui/editor/editor_open.h"
#include "addressing/address_book.h"
#include "ui/books/address_book_window.h"
#include "ui/editor/reply_dialog.h"
#include "rules/rule_file.h"
#include "ui/rules/rule_editor_dialog.h"
#include "ui/rules/rule_list_dialog.h"

// Builds the program's windows one after another over made-up data and saves a picture of each in
// the given directory. Each scene creates its files in a temporary directory, points the shared
// identity at it, shows the window, lets pending events run and grabs the result. Identity and
// settings carry over from one scene to the next, so a scene sets what it depends on before it
// makes a window. The results of saving are gathered in ok, which decides the exit code: 0 when it
// is still true at the end, otherwise 1. A wrong argument count ends with 2.
int main(int argc, char** argv) {
    // Checked before QApplication removes its own options from the arguments, so options such as
    // -platform are not accepted here; the platform is chosen through the environment.
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_screenshots DIRECTORY\n");
        return 2;
    }
    QApplication app(argc, argv);
    // The dialogs need the program's resources, so these are opened before the first window is
    // made.
    if (!dm::test::open_program_resources()) {
        std::fprintf(stderr, "ui_screenshots: no WINDMAIL.DAT in DM_PROGRAM_DIR\n");
        return 1;
    }
    // The argument is in the encoding of the locale. The directory must already exist: it is not
    // created here, and saving into a missing one returns false.
    QString dir = QString::fromLocal8Bit(argv[1]);
    // A single user with three messages waiting.
    dm::test::temp_dir newmail;
    for (const char* name : {"A1.CNM", "A2.CNM", "A3.CNM"})
        newmail.write(name, "Subject: waiting\r\n\r\nA message.\r\n");
    dm::identity().user_name = "Single-user mode";
    // This directory lasts until the end of main, but the scenes below that need new mail of their
    // own point the identity elsewhere.
    dm::identity().newmail_dir = newmail.path();

    auto* frame = new dm::ui::FrameWindow;
    frame->resize(800, 560);
    // show() does not wait as exec() would, so the program can go on to take the picture.
    frame->show();
    // The button panel in its usual form, the toolbar.
    dm::settings().panel_style = 2;
    dm::ui::show_button_panel(frame, dm::ui::panel_rebuild);
    // No event loop runs in this program, so waiting layout and paint events are handled here;
    // without this the grab could show an unfinished window. The same step stands before each
    // picture below.
    QApplication::processEvents();
    bool ok = frame->grab().save(dir + "/main_window.png");

    // The panel's three forms.
    struct { int style; const char* file; } forms[] = {
        {2, "panel_toolbar.png"}, {0, "panel_horizontal.png"}, {1, "panel_vertical.png"}};
    for (const auto& form : forms) {
        // The panel is closed before its style changes, so that the next call builds it afresh in
        // the new form.
        dm::ui::close_button_panel();
        dm::settings().panel_style = static_cast<std::uint8_t>(form.style);
        // The same starting position for each form, so nothing carries over from the form before.
        dm::settings().panel_geometry = {20, 20, 0, 0};
        dm::ui::show_button_panel(frame, dm::ui::panel_rebuild);
        QApplication::processEvents();
        QPixmap shot = frame->grab();
        // The grab covers the whole frame and is cut down to the panel. The toolbar keeps the full
        // width and 90 pixels of height, the horizontal form gets 560 by 160 and the vertical one
        // 260 by 300.
        if (form.style == 2)
            shot = shot.copy(0, 0, shot.width(), 90);  // the menu bar and the toolbar
        else
            shot = shot.copy(0, 0, form.style == 0 ? 560 : 260, form.style == 0 ? 160 : 300);
        // The call to save() stands before ok, so this picture is written even when an earlier one
        // failed. The other scenes keep the same order.
        ok = shot.save(dir + "/" + form.file) && ok;
    }
    // The panel should not remain open over the scenes that follow.
    dm::ui::close_button_panel();

    dm::ui::SetupChoiceDialog setup1;
    setup1.show();
    QApplication::processEvents();
    ok = setup1.grab().save(dir + "/setup1.png") && ok;

    // Readers of a plain, a multipart and a digest message of new mail.
    {
        dm::test::temp_dir mail;
        dm::identity().home_dir = mail.file("home");
        dm::identity().newmail_dir = mail.file("newmail");
        dm::test::require(dm::make_directories(dm::identity().home_dir), "dm::make_directories");
        dm::test::require(dm::make_directories(dm::identity().newmail_dir), "dm::make_directories");
        struct {
            const char* fixture;
            const char* file;
            const char* shot;
        } readers[] = {{"plain.cnm", "PLAIN.CNM", "reader_plain.png"},
                       {"multipart.cnm", "MULTI.CNM", "reader_multipart.png"},
                       {"digest.cnm", "DIGEST.CNM", "reader_digest.png"}};
        // The fixtures are copied in before the folder is opened, so that its list contains them.
        for (const auto& r : readers)
            mail.write(std::string("newmail/") + r.file,
                       dm::read_file(dm::test::fixture(std::string("readers/") + r.fixture)).value_or(""));
        // The empty name opens the new-mail folder, whose messages lie in the directory set above.
        int folder = dm::open_folder("");
        auto list = dm::load_folder_list(folder);
        for (const auto& r : readers) {
            for (const auto& s : list) {
                // The list may come in any order, so each message is found by its file name and
                // the pictures keep the order of the table.
                if (s.file_name.view() != r.file) continue;
                auto* reader = dm::ui::reader_of(dm::ui::reader_open(s, folder));
                if (!reader) break;
                // A reader can be without a part list, so the pointer is tested. Where there is
                // one, its second row is selected.
                if (reader->part_list()) reader->part_list()->set_selected(1);
                QWidget* w = reader->frame_widget();
                w->resize(640, 400);
                QApplication::processEvents();
                ok = w->grab().save(dir + "/" + r.shot) && ok;
                // The reader is closed and its events are run before the next one opens, so only
                // one is open at a time.
                reader->close_reader();
                QApplication::processEvents();
            }
        }
        // Released only after the readers opened on this folder have closed.
        dm::release_folder(folder);
    }
    // The attachment list of a message with files in it, the viewer list
    // and definition, and the file dialog.
    {
        dm::test::temp_dir mail;
        dm::identity().home_dir = mail.file("home");
        dm::identity().newmail_dir = mail.file("newmail");
        dm::test::require(dm::make_directories(dm::identity().home_dir), "dm::make_directories");
        std::string cnm = mail.write("newmail/FILES.CNM",
                                     dm::read_file(dm::test::fixture("attach/hostile.cnm")).value_or(""));
        std::vector<dm::message_summary> found;
        // The scan is given the path of the single message, not the directory, and fills found
        // with its summary.
        dm::scan_directory(cnm, found, false);
        // Written before the viewer list dialog is made, which is given no entries of its own and
        // so depends on the file.
        dm::write_viewer_file(dm::home_viewer_file(),
                              {{1, ".TXT", "-", "mousepad"}, {1, ".GIF", ".gif", "eog"},
                               {2, "application/pdf", ".pdf", "evince --fullscreen"}});
        if (!found.empty()) {
            int stream = dm::open_message(found[0], dm::new_mail_directory);
            std::vector<dm::attachment_record> list;
            // A stream of 0 means the message could not be opened; the list then stays empty and
            // there is nothing to close.
            if (stream) {
                list = dm::gather_attachments(*dm::stream_source(stream),
                                              dm::gather_place{dm::identity().newmail_dir});
                // The gathered records are all the dialog needs, so the message can be closed
                // before it is shown.
                dm::close_message(stream);
            }
            dm::ui::AttachmentsDialog attach(found[0], dm::new_mail_directory, list);
            attach.show();
            QApplication::processEvents();
            ok = attach.grab().save(dir + "/attachments.png") && ok;
        }
        dm::ui::ViewerListDialog viewers;
        viewers.show();
        QApplication::processEvents();
        ok = viewers.grab().save(dir + "/viewers.png") && ok;
        // The definition dialog takes one entry directly, here the same .GIF viewer that stands in
        // the file written above.
        dm::ui::ViewerDefinitionDialog definition({1, ".GIF", ".gif", "eog"});
        definition.show();
        QApplication::processEvents();
        ok = definition.grab().save(dir + "/viewer_definition.png") && ok;
        // Two files and a subdirectory give the file dialog something to list; their contents do
        // not matter.
        mail.write("home/notes.txt", "x");
        mail.write("home/report.doc", "x");
        dm::test::require(dm::make_directories(mail.file("home/letters")), "dm::make_directories");
        dm::ui::FileDialog files(mail.file("home") + "/*.*", dm::ui::file_mode_save, 0, 512);
        files.show();
        QApplication::processEvents();
        ok = files.grab().save(dir + "/file_dialog.png") && ok;
    }
    // A folder window over a folder of varied messages, and the folder
    // manager with a tray open.
    {
        dm::test::temp_dir mail;
        std::string home = mail.file("home");
        dm::identity().home_dir = home;
        dm::identity().newmail_dir = mail.file("newmail");
        dm::test::require(dm::make_directories(home), "dm::make_directories");
        dm::test::require(dm::make_directories(dm::identity().newmail_dir), "dm::make_directories");
        dm::ui::set_document_area(nullptr);
        using m = dm::test::stored_message;
        // A short name for the table below, where most messages carry the flag.
        const std::uint32_t read = dm::flag_read;
        // Each message has its own mix of flags, so that one picture shows many of the marks the
        // list can draw.
        std::string work = dm::test::write_folder(home, "WORK.DMM", "Work", {
            m{"Ann Example <ann@example.org>", "Budget for 2025", 1733216100, dm::flag_urgent | dm::flag_mime, 0, "", " 3 Dec 24  9:15"},
            m{"Bob Sample <bob@example.net>", "Re: Lunch on Thursday?", 1733137200, read | dm::flag_replied, 0, "", " 2 Dec 24 12:01"},
            m{"Carol Test <carol@example.com>", "Minutes of the meeting", 1733050800, read | dm::flag_attachment_files, 4, "", " 1 Dec 24 16:45"},
            m{"Dave Jones <dave@example.org>", "Holiday schedule", 1732964400, dm::flag_mime | dm::flag_multipart, 0, "", "30 Nov 24 11:20"},
            m{"Erin Smith <erin@example.net>", "Quarterly report", 1732878000, read | dm::flag_copy_to_self, 0, "", "29 Nov 24 10:00"},
            m{"Frank Miller <frank@example.com>", "Invoice 1234", 1732791600, read | dm::flag_expired, 0, "", "28 Nov 24  8:30"},
            m{"Grace Lee <grace@example.org>", "Re: Budget for 2025", 1732705200, read | dm::flag_forwarded, 0, "", "27 Nov 24 17:05"},
            m{"Heidi Klein <heidi@example.net>", "New office hours", 1732618800, read, 7, "", "26 Nov 24 14:40"},
        });
        dm::test::write_folder(home, "WEB.DMM", "Website", {m{"ann", "Draft pages", 1, 0}, m{"bob", "Logo", 2, read}});
        dm::test::write_folder(home, "MOVE.DMM", "Office move", {m{"cy", "Boxes", 3, read}});
        dm::test::write_folder(home, "ARCHIVE.DMM", "Archive 2024", {m{"dan", "Old", 4, read}, m{"eve", "Older", 5, read}});
        dm::test::write_folder(home, "DELETED.DMM", "Deleted Messages", {m{"fay", "Gone", 6, read}});
        // MAIN.DMT lists what stands at the top level: a folder, the tray PROJECTS.DMT and another
        // folder. The tray's own file begins with its name and with MAIN.DMT, the file that lists
        // it, followed by its two folders.
        mail.write("home/MAIN.DMT", "\r\n\r\nWORK.DMM\r\nPROJECTS.DMT\r\nARCHIVE.DMM\r\n");
        mail.write("home/PROJECTS.DMT", "Projects\r\nMAIN.DMT\r\nWEB.DMM\r\nMOVE.DMM\r\n");
        auto* folder = new dm::ui::FolderWindow(work);
        folder->resize(720, 300);
        folder->show();
        // Selects a row so that the picture shows the highlight as well.
        folder->list()->selectionModel()->select(folder->model()->index(1), QItemSelectionModel::Select);
        QApplication::processEvents();
        ok = folder->grab().save(dir + "/folder_window.png") && ok;
        auto* manager = new dm::ui::FolderManager;
        // Counting from 0, item 1 is the Projects tray, after WORK.DMM. Opening it brings the
        // Website and Office move folders into view.
        manager->open_item(1);
        // The highlight goes to the first row, away from the opened tray.
        manager->set_current_row(0);
        manager->resize(420, 260);
        manager->show();
        QApplication::processEvents();
        ok = manager->grab().save(dir + "/folder_manager.png") && ok;
        // Both windows are deleted before the temporary directory they show goes out of scope.
        delete manager;
        delete folder;
    }
    // The message editor: a message being written, and its attachments pane.
    {
        dm::test::temp_dir mail;
        // Both files need only exist with a suitable name; the few bytes in them are no real
        // documents.
        mail.write("REPORT.PDF", "%PDF-1.4\n");
        mail.write("budget.ods", "PK");
        dm::outgoing_record r;
        r.to = "bob, carol";
        r.cc = "dave";
        r.subject = "Friday lunch";
        r.has_body = true;
        r.body = "Hello both,\n\nShall we have lunch on Friday? The new place near the station opens\n"
                 "at noon, and they keep a table for six if we ask before Thursday.\n\n"
                 "> Bob wrote: I can do any day but Wednesday.\n\nAnn\n";
        // Set before the editor opens, since one of the attachments below asks for MIME encoding.
        dm::settings().use_mime = true;
        auto* editor = dm::ui::editor_of(dm::ui::open_editor(r));
        if (editor) {
            editor->resize(720, 420);
            QApplication::processEvents();
            ok = editor->grab().save(dir + "/editor.png") && ok;
            // The two attachments differ on purpose: one leaves the encoding to the program but
            // names its type, the other fixes the encoding and names no type.
            editor->add_attachment(mail.file("REPORT.PDF"), dm::attachment_encoding::program_decides, "application/pdf");
            editor->add_attachment(mail.file("budget.ods"), dm::attachment_encoding::mime, {});
            // The same editor is used again, so the second picture shows the pane of the message
            // already written.
            editor->show_pane(dm::editor_pane::attachments);
            QApplication::processEvents();
            ok = editor->grab().save(dir + "/editor_attachments.png") && ok;
            // The editor goes before the directory that holds its attachments.
            delete editor;
        }
    }
    {
        // An address book of a few correspondents, the second selected.
        dm::test::temp_dir books;
        dm::identity().home_dir = books.path();
        std::string path = books.file("ADDR0001.DMR");
        // Fills in what differs between the correspondents; street and post are the same for all
        // of them.
        auto e = [](const char* name, const char* company, const char* key, const char* phone, const char* email) {
            dm::book_entry b;
            b.name = name;
            b.company = company;
            b.key = key;
            b.phone = phone;
            b.email = email;
            b.street = "1 Market Street";
            b.post = "Leeds LS1 6DT";
            return b;
        };
        // The operands run from left to right: entries are added only if the book was created, and
        // ok comes last so that an earlier failure does not keep the book from being written.
        ok = dm::create_book(path, "Friends and colleagues") &&
             dm::append_entries(path, {e("Ann Lee", "Lee & Co", "AL", "0113 496 0123", "ann@lee.example"),
                                       e("Bob Marsh", "Marsh Ltd", "BOB", "0113 496 0456", "bob@marsh.example"),
                                       e("Carol Dunn", "Dunn Partners", "CD", "0113 496 0789", "carol@dunn.example"),
                                       e("Dev Patel", "Patel Travel", "DEV", "0113 496 0999", "dev@travel.example")}) &&
             ok;
        auto* book = new dm::ui::AddressBookWindow(path, "Friends and colleagues");
        book->resize(560, 360);
        book->show();
        // Rows count from 0, so this is the second correspondent.
        book->select_row(1);
        QApplication::processEvents();
        ok = book->grab().save(dir + "/address_book.png") && ok;
        delete book;
    }
    // The advanced reply dialog over a message with several addressees, and
    // the forward dialog.
    {
        // The dialog takes the fields of the original as plain text, so this scene needs no
        // message on disk.
        dm::original_fields f;
        f.from = "Bob Baker <bob@example.org>";
        f.to = "Ann Smith <ann@example.com>, carol@example.net";
        f.cc = "eve@example.net";
        // The choices decide how the dialog starts: in the advanced form, with the original
        // included and both sender fields in use.
        dm::reply_choices c;
        c.advanced = true;
        c.include_original = true;
        c.use_reply_to = true;
        c.use_from = true;
        dm::ui::ReplyDialog reply(f, c, false);
        reply.show();
        QApplication::processEvents();
        ok = reply.grab().save(dir + "/reply_dialog.png") && ok;
        dm::ui::ForwardDialog forward("Bob Baker <bob@example.org>", "Quarterly figures", "14 Dec 26 9:11", true);
        forward.show();
        QApplication::processEvents();
        ok = forward.grab().save(dir + "/forward_dialog.png") && ok;
    }
    // The rules for new mail of the demo profile in the rule list, and the
    // rule editor on its move to a folder.
    {
        dm::test::temp_dir home;
        dm::identity().home_dir = home.path();
        // Created first so that the folder named by the move rule exists when the dialogs open.
        ok = dm::create_folder(home.file("MINUTES.DMM"), "Meeting minutes") && ok;
        std::string path = home.file("WINRULES.DMQ");
        // The order matters here: the rule editor's picture below takes the third rule by its
        // index.
        ok = dm::save_rules({dm::make_rule(dm::rule_subject, dm::action_colour, "LUNCH", "1"),
                             dm::make_rule(dm::rule_from, dm::action_expire, "NEWS@SHOP.EXAMPLE", ""),
                             dm::make_rule(dm::rule_subject, dm::action_move, "MINUTES", "MINUTES"),
                             dm::make_rule(dm::rule_in_body, dm::action_forward, "*INVOICE*", "accounts@example.org"),
                             dm::make_rule(dm::rule_from | dm::rule_reply_to, dm::action_add_to_list, "@LEE.EXAMPLE",
                                           "TEAM.DML")},
                            path) &&
             ok;
        dm::ui::RuleListDialog list(path, "Rules for new mail");
        list.show();
        QApplication::processEvents();
        ok = list.grab().save(dir + "/rule_list.png") && ok;
        // Index 2 is the move of MINUTES, after the LUNCH and NEWS rules. It is a copy, because
        // the rule editor writes into the record it is given and the list's own rule should stay
        // as it is.
        dm::rule_record move = list.rules()[2];
        dm::ui::RuleEditorDialog editor(move);
        editor.show();
        QApplication::processEvents();
        ok = editor.grab().save(dir + "/rule_editor.png") && ok;
    }
    // The frame was made with new and has no parent to delete it, so it is removed here, while the
    // QApplication still exists.
    delete frame;
    return ok ? 0 : 1;
}
