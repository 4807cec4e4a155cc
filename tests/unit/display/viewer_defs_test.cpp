#include "display/viewer_defs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/fs.h"
#include "platform/library.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "temp_dir.h"

namespace dm {
namespace {

attachment_record named(std::string name, std::string type = {}) {
    attachment_record a;
    a.name = std::move(name);
    a.type_text = std::move(type);
    return a;
}

// Waits until a file exists (a started viewer moves it into place whole).
std::string wait_for(const std::string& path) {
    for (int i = 0; i < 500 && !file_exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(path).value_or("");
}

class Viewers : public ::testing::Test {
protected:
    void SetUp() override {
        identity().home_dir = tmp.file("home");
        program().program_dir = tmp.file("prog");
        EXPECT_TRUE(make_directories(identity().home_dir));
        EXPECT_TRUE(make_directories(program().program_dir));
        // A MIME database of the test's own.
        std::string mime = tmp.file("share/mime");
        EXPECT_TRUE(make_directories(mime));
        tmp.write("share/mime/globs2",
                  "# comment\n"
                  "50:text/plain:*.txt\n"
                  "50:image/gif:*.gif\n"
                  "50:application/x-shellscript:*.sh\n"
                  "60:text/x-python:*.py\n"
                  "50:application/x-desktop:*.desktop\n"
                  "50:application/x-ms-dos-executable:*.exe\n"
                  "50:text/x-readme:README:cs\n"
                  "50:text/x-sample:*.SaMp:cs\n");
        tmp.write("share/mime/subclasses", "text/x-python application/x-executable\n"
                                           "application/x-shellscript text/plain\n");
        tmp.write("share/mime/aliases", "application/x-sh application/x-shellscript\n");
        saved_home_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        ::setenv("XDG_DATA_HOME", tmp.file("share").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", tmp.file("none").c_str(), 1);
        // An opener every machine has; the tests that start it set their own.
        set_desktop_opener("/bin/true");
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_DIRS");
        if (saved_home_.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", saved_home_.c_str(), 1);
        set_desktop_opener("xdg-open");
    }

    // A viewer program that writes its arguments, one a line, to a file.
    std::string recorder(const std::string& name) {
        std::string script = tmp.write(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
        ::chmod(script.c_str(), 0700);
        return script;
    }

    test::recording_host host;
    test::temp_dir tmp;
    std::string saved_home_;
};

TEST_F(Viewers, FileLinesAndTheirRoundTrip) {
    auto defs = parse_viewer_definitions(
        "# a comment\r\n"
        "; another\n"
        "* and another\n"
        " 1;.TXT;-;not a definition\n"
        "\n"
        "1;.GIF;.gif;gimp --new\r\n"
        "2;image/jpeg;;eog\n"
        "3;.X;-;ignored kind\n"
        "1;.ABC;.a/../b;viewer a;b\n"
        "1;too few;fields\n" +
        std::string("1;.LONG;-;") + std::string(300, 'c') + "\n1;.NEXT;-;next\n");
    ASSERT_EQ(defs.size(), 5u);
    EXPECT_EQ(defs[0].kind, viewer_kind_extension);
    EXPECT_EQ(defs[0].key, ".GIF");
    EXPECT_EQ(defs[0].temp_extension, ".gif");
    EXPECT_EQ(defs[0].command, "gimp --new");
    EXPECT_EQ(defs[1].kind, viewer_kind_type);
    EXPECT_EQ(defs[1].temp_extension, "-");  // an empty field counts as "-"
    // The temporary-file extension keeps letters and digits only; the
    // command is the rest of the line.
    EXPECT_EQ(defs[2].temp_extension, ".ab");
    EXPECT_EQ(defs[2].command, "viewer a;b");
    // A long line is cut to the field widths, not continued as a line of
    // its own.
    EXPECT_EQ(defs[3].command, std::string(viewer_command_width - 1, 'c'));
    EXPECT_EQ(defs[4].key, ".NEXT");

    // A definition at its widest (199 characters) reads back whole.
    std::vector<viewer_definition> widest = {
        {1, "." + std::string(58, 'k'), ".12345678", std::string(127, 'c')}};
    std::string wide_text = format_viewer_definitions(widest);
    EXPECT_GT(wide_text.size(), 178u);
    auto wide = parse_viewer_definitions(wide_text + "1;.NEXT;-;next\r\n");
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0].key, widest[0].key);
    EXPECT_EQ(wide[0].temp_extension, widest[0].temp_extension);
    EXPECT_EQ(wide[0].command, widest[0].command);

    std::vector<viewer_definition> mine = {{1, "PNG", ".png", "display"}, {2, "text/html", "-", "lynx"}};
    std::string text = format_viewer_definitions(mine);
    EXPECT_EQ(text, "1;.PNG;.png;display\r\n2;text/html;-;lynx\r\n");
    auto back = parse_viewer_definitions(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].key, ".PNG");
    EXPECT_EQ(back[1].command, "lynx");

    std::string path = tmp.file("home/VIEWER.DM");
    ASSERT_TRUE(write_viewer_file(path, mine));
    std::vector<viewer_definition> read;
    ASSERT_TRUE(read_viewer_file(path, read));
    EXPECT_EQ(read.size(), 2u);
}

TEST_F(Viewers, HomeDefinitionsFirstThenProgramDirectory) {
    write_viewer_file(home_viewer_file(), {{1, ".GIF", "-", "home-gif"}, {2, "image/jpeg", ".jpg", "home-jpeg"}});
    write_viewer_file(program_viewer_file(),
                      {{1, ".GIF", "-", "site-gif"}, {1, ".PDF", ".pdf", "site-pdf"}, {0, "x/y", "-", "kind0"}});
    std::string command, ext;
    ASSERT_TRUE(viewer_find(named("PIC.gif"), &command, &ext));
    EXPECT_EQ(command, "home-gif");
    EXPECT_EQ(ext, ".gif");  // "-": the attachment's own extension
    ASSERT_TRUE(viewer_find(named("photo", "IMAGE/JPEG"), &command, &ext));
    EXPECT_EQ(command, "home-jpeg");
    EXPECT_EQ(ext, ".jpg");
    ASSERT_TRUE(viewer_find(named("a.b.PDF"), &command, &ext));
    EXPECT_EQ(command, "site-pdf");
    ASSERT_TRUE(viewer_find(named("z", "x/y"), &command, nullptr));
    EXPECT_EQ(command, "kind0");  // kind 0 matches the type text like kind 2
    EXPECT_FALSE(viewer_find(named("noextension"), &command, &ext));
    EXPECT_FALSE(viewer_find(named("x.unknown"), nullptr, nullptr));
}

TEST_F(Viewers, DefinitionsOthersCouldWriteAreIgnored) {
    write_viewer_file(home_viewer_file(), {{1, ".GIF", "-", "planted"}});
    write_viewer_file(program_viewer_file(), {{1, ".GIF", "-", "site"}});
    ::chmod(home_viewer_file().c_str(), 0666);
    std::string command;
    ASSERT_TRUE(viewer_find(named("a.gif"), &command, nullptr));
    EXPECT_EQ(command, "site");
    EXPECT_TRUE(host.saw("warning", msg_untrusted_file));
    // Warned once, not at every lookup.
    viewer_find(named("a.gif"), &command, nullptr);
    EXPECT_EQ(host.box_count(), 1u);
}

TEST_F(Viewers, DesktopOpensDocumentsButNeverPrograms) {
    struct {
        const char* name;
        bool opened;
    } cases[] = {
        {"notes.TXT", true},       // globs match without regard to case
        {"pic.gif", true},
        {"run.sh", false},         // a script
        {"tool.py", false},        // a subclass of a program
        {"launcher.desktop", false},
        {"setup.exe", false},
        {"x.samp", false},         // a case-sensitive glob
        {"x.SaMp", true},
        {"x.nothing", false},      // not in the database
        {"README", false},         // no extension
    };
    for (const auto& c : cases) {
        auto v = find_viewer(named(c.name));
        EXPECT_EQ(v.has_value(), c.opened) << c.name;
        if (v) {
            EXPECT_TRUE(v->desktop);
            EXPECT_EQ(viewer_arguments(v->command, "/f")[0], "/bin/true");
        }
    }
    EXPECT_FALSE(desktop_may_open_type("application/x-sh"));  // through its alias
    EXPECT_TRUE(desktop_may_open_type("image/png"));

    // The file itself is looked at before the opener gets it.
    struct {
        const char* bytes;
        bool program;
    } files[] = {
        {"\x7f" "ELF\x02\x01", true}, {"#!/bin/sh\nrm -rf ~\n", true}, {"MZ\x90", true},
        {"# x\n[Desktop Entry]\nExec=sh\n", true}, {"just text\n", false}, {"GIF89a", false},
    };
    for (const auto& f : files)
        EXPECT_EQ(looks_like_program(tmp.write("probe", f.bytes)), f.program) << f.bytes;

    // An opener that is not installed offers nothing.
    set_desktop_opener("no-such-opener-program");
    EXPECT_FALSE(find_viewer(named("notes.txt")));

    std::string opener = recorder("opener");
    set_desktop_opener(opener);
    auto v = find_viewer(named("notes.txt"));
    ASSERT_TRUE(v);
    std::string doc = tmp.write("doc.txt", "#!/bin/sh\necho looks like text\n");
    EXPECT_EQ(start_viewer(*v, doc), -1);
    EXPECT_TRUE(host.saw("warning", msg_not_opened_program));
    EXPECT_FALSE(file_exists(opener + ".args"));
    std::string ok = tmp.write("ok.txt", "hello\n");
    pid_t pid = start_viewer(*v, ok);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_for(opener + ".args"), ok + "\n");
}

TEST_F(Viewers, TheFileIsOneArgumentOfItsOwn) {
    struct {
        const char* command;
        std::vector<std::string> argv;
    } cases[] = {
        {"viewer", {"viewer", "/d/f"}},
        {"viewer -x  \t", {"viewer", "-x", "/d/f"}},
        {"notepad.exe ^.txt", {"notepad.exe", "/d/f"}},      // association form
        {"a^b ^c", {"a^b", "/d/f"}},                         // cut at the last "^"
        {"\"/opt/My Viewer/bin/v\" --ro", {"/opt/My Viewer/bin/v", "--ro", "/d/f"}},
        {"", {}},
        {"  ^x", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(viewer_arguments(c.command, "/d/f"), c.argv) << c.command;
    // Whatever the path holds stays in its one argument.
    auto argv = viewer_arguments("v", "/t/a b;$(rm -rf ~)`x`|y.txt");
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[1], "/t/a b;$(rm -rf ~)`x`|y.txt");

    std::string script = recorder("view it");
    write_viewer_file(home_viewer_file(), {{1, ".TXT", "-", "\"" + script + "\" --first"}});
    auto v = find_viewer(named("x.txt"));
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->desktop);
    std::string file = tmp.write("odd; $(name).txt", "x");
    ASSERT_GT(start_viewer(*v, file), 0);
    EXPECT_EQ(wait_for(script + ".args"), "--first\n" + file + "\n");
}

TEST_F(Viewers, ViewingFilesArePrivateAndCleanedUp) {
    unique_fd fd;
    auto path = create_viewing_file(".gif", fd);
    ASSERT_TRUE(path);
    struct stat st;
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(viewing_directory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(path->substr(path->size() - 4), ".gif");
    // An extension with anything but letters and digits is cleaned.
    auto odd = create_viewing_file("./../x y", fd);
    ASSERT_TRUE(odd);
    EXPECT_EQ(directory_part(*odd), viewing_directory());
    EXPECT_EQ(odd->substr(odd->size() - 3), ".xy");

    // Without a running viewer the file goes at once.
    release_viewing_file(*odd, -1, false);
    EXPECT_FALSE(file_exists(*odd));
    // A running viewer, or the desktop opener, keeps it until the end.
    pid_t pid = start_viewer(viewer_choice{"sh -c \"sleep 30\"", "", false}, *path);
    ASSERT_GT(pid, 0);
    release_viewing_file(*path, pid, false);
    EXPECT_TRUE(file_exists(*path));
    // The viewer leads its own process group: ending the group ends the
    // shell and the sleep it started.
    ::kill(-pid, SIGTERM);
    delete_viewing_files();
    EXPECT_FALSE(file_exists(*path));
}

}  // namespace
}  // namespace dm
