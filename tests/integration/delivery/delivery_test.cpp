// Delivery between real processes: several dmtool senders writing into one
// drop box while its owner scans it, and (as root) an unprivileged account
// delivering into another user's drop box.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/process.h"
#include "temp_dir.h"

namespace dm {
namespace {

// An installation of its own: a program directory with the resource files
// and a DMAIL.CFG whose new-mail template is <root>/boxes/~8, and the user
// list. Made below /tmp with modes every account can pass through, so
// that another account's dmtool can run in it too.
class Installation {
public:
    explicit Installation(const std::vector<std::string>& users) {
        char tmpl[] = "/tmp/dm-delivery-XXXXXX";
        root = ::mkdtemp(tmpl);
        ::chmod(root.c_str(), 0755);
        prog = root + "/prog";
        boxes = root + "/boxes";
        EXPECT_TRUE(make_directories(prog, 0755));
        EXPECT_TRUE(make_directories(boxes, 0755));
        for (const char* f : {"WINDMAIL.DAT", "WINDMSTR.DAT"})
            EXPECT_EQ(::symlink((test::program_dir() + "/" + f).c_str(), (prog + "/" + f).c_str()), 0);
        std::string t = boxes + "/~8";
        std::string cfg(512, '\0');
        cfg.replace(0, t.size(), t);
        cfg.replace(66, t.size(), t);
        write(prog + "/DMAIL.CFG", cfg, 0644);
        std::string list;
        for (const auto& u : users) {
            EXPECT_TRUE(make_directories(boxes + "/" + u, 0700));
            list += "U;" + u + ";" + u + " Example\r\n";
        }
        write(boxes + "/DMAIL.USR", list, 0644);
    }
    ~Installation() { run_process({"rm", "-rf", root}); }

    static void write(const std::string& path, const std::string& bytes, unsigned mode) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ::chmod(path.c_str(), mode);
    }

    // dmtool's argument vector, run as user (DMUSER) through env.
    std::vector<std::string> send(const std::string& user, const std::vector<std::string>& args) const {
        std::vector<std::string> v = {"env", "DM_PROGRAM_DIR=" + prog, "DMUSER=" + user,
                                      "XDG_CONFIG_HOME=" + boxes + "/" + user + "/.config", test::program_dir() + "/dmtool",
                                      "send"};
        v.insert(v.end(), args.begin(), args.end());
        return v;
    }

    std::vector<std::string> messages(const std::string& user) const {
        std::vector<std::string> out;
        for (const auto& n : list_directory(boxes + "/" + user))
            if (extension_of(n) == ".CNM") out.push_back(n);
        return out;
    }

    std::string root, prog, boxes;
};

TEST(Delivery, ConcurrentSendersLoseNothingAndNoFileIsSeenHalfWritten) {
    Installation inst({"ANN", "BOB"});
    constexpr int senders = 6, rounds = 8;
    std::string padding;
    for (int i = 0; i < 150; ++i) padding += std::string(60, static_cast<char>('a' + i % 26)) + "\n";
    std::vector<pid_t> running;
    for (int s = 0; s < senders; ++s) {
        // Each sender process delivers its messages one after another.
        std::string script;
        for (int k = 0; k < rounds; ++k) {
            std::string id = std::to_string(s * rounds + k);
            script += "\"$@\" -t bob -s 'Message " + id + "' 'BEGIN " + id + "\n" + padding + "\nEND " + id +
                      "' || exit 1\n";
        }
        auto argv = inst.send("ANN", {});
        std::vector<std::string> sh = {"sh", "-c", script, "sh"};
        sh.insert(sh.end(), argv.begin(), argv.end());
        pid_t pid = start_process(sh);
        ASSERT_GT(pid, 0);
        running.push_back(pid);
    }
    // The recipient scans while they write: whatever has its final name is
    // whole.
    std::set<std::string> seen;
    int incomplete = 0;
    auto scan = [&] {
        for (const auto& name : inst.messages("BOB")) {
            if (seen.count(name)) continue;
            auto text = read_file(inst.boxes + "/BOB/" + name);
            ASSERT_TRUE(text.has_value());
            if (text->find("END ") == std::string::npos || text->size() < padding.size()) ++incomplete;
            seen.insert(name);
        }
    };
    std::vector<int> codes;
    for (pid_t pid : running) {
        while (::kill(pid, 0) == 0 && seen.size() < static_cast<std::size_t>(senders * rounds)) {
            scan();
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
                pid = -1;
                break;
            }
            ::usleep(2000);
        }
        if (pid > 0) codes.push_back(wait_process(pid));
    }
    scan();
    for (int c : codes) EXPECT_EQ(c, 0);
    EXPECT_EQ(incomplete, 0);
    std::set<std::string> ids;
    for (const auto& name : inst.messages("BOB")) {
        auto text = read_file(inst.boxes + "/BOB/" + name).value_or("");
        std::size_t at = text.find("Subject: Message ");
        ASSERT_NE(at, std::string::npos);
        ids.insert(text.substr(at + 17, text.find('\r', at) - at - 17));
    }
    EXPECT_EQ(inst.messages("BOB").size(), static_cast<std::size_t>(senders * rounds));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(senders * rounds));  // each exactly once
    // No temporary file stays behind.
    for (const auto& n : list_directory(inst.boxes + "/BOB")) EXPECT_EQ(extension_of(n), ".CNM") << n;
}

// An attachment's bytes read back identical after the writer, delivery into
// another user's new mail and the attachment saver (dmtool decode).
TEST(Delivery, AttachmentReadsBackIdentical) {
    Installation inst({"ANN", "BOB"});
    std::string bytes;
    unsigned x = 99;
    for (int i = 0; i < 300000; ++i) {
        x = x * 1103515245 + 12345;
        bytes += static_cast<char>(x >> 16);
    }
    const std::string file = inst.root + "/photo.bin";
    Installation::write(file, bytes, 0644);
    ASSERT_EQ(run_process(inst.send("ANN", {"-t", "bob", "-s", "The photo", "-a", file, "Here it is."})), 0);
    auto names = inst.messages("BOB");
    ASSERT_EQ(names.size(), 1u);
    const std::string message = inst.boxes + "/BOB/" + names[0];
    const std::string saved = inst.root + "/saved.bin";
    // Part 0 is the text, part 1 the attachment.
    std::vector<std::string> decode = {"env", "DM_PROGRAM_DIR=" + inst.prog, test::program_dir() + "/dmtool",
                                       "decode", message, "1", saved};
    ASSERT_EQ(run_process(decode), 0) << read_file(message).value_or("").substr(0, 2000);
    EXPECT_EQ(read_file(saved).value_or(""), bytes);
}

TEST(Delivery, UnprivilegedSenderCanDeliverButNotReadListOrRemove) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no nobody account or setpriv";
    Installation inst({"BOB", "NOBODY"});
    // BOB's new-mail directory is a drop box of root's; NOBODY's is its own.
    const std::string bob = inst.boxes + "/BOB";
    ASSERT_EQ(::chmod(bob.c_str(), 03733), 0);
    ASSERT_EQ(::chown((inst.boxes + "/NOBODY").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    Installation::write(bob + "/SECRET01.CNM", "From: someone\r\nSubject: private\r\n\r\nkeep out\r\n", 0640);
    auto as_nobody = [&](std::vector<std::string> argv) {
        std::vector<std::string> v = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                                      "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"};
        v.insert(v.end(), argv.begin(), argv.end());
        spawn_options o;
        o.stdout_file = "/dev/null";
        return run_process(v, o);
    };
    EXPECT_EQ(as_nobody(inst.send("NOBODY", {"-t", "bob", "-s", "From nobody", "hello"})), 0);
    EXPECT_EQ(inst.messages("BOB").size(), 2u);
    EXPECT_NE(as_nobody({"ls", bob}), 0);
    EXPECT_NE(as_nobody({"cat", bob + "/SECRET01.CNM"}), 0);
    EXPECT_NE(as_nobody({"rm", "-f", bob + "/SECRET01.CNM"}), 0);
    EXPECT_NE(as_nobody({"mv", bob + "/SECRET01.CNM", bob + "/GONE.CNM"}), 0);
    EXPECT_TRUE(file_exists(bob + "/SECRET01.CNM"));
    // What nobody delivered is nobody's file, readable by the box's group only.
    for (const auto& n : inst.messages("BOB")) {
        if (n == "SECRET01.CNM") continue;
        struct stat st {};
        ASSERT_EQ(::stat((bob + "/" + n).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody->pw_uid);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_NE(read_file(bob + "/" + n).value_or("").find("Subject: From nobody"), std::string::npos);
    }
}

}  // namespace
}  // namespace dm
