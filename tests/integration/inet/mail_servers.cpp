/*
 * Runs throwaway Dovecot and Postfix servers out of one scratch directory. A server's start()
 * picks free ports, writes a configuration, runs the control program and then polls a port until
 * it answers; on failure it leaves the reason in why_. The order matters: the certificates must
 * exist before either server starts, because both configurations name cert.pem and key.pem, and
 * Postfix checks logins through the socket that Dovecot opens. The directory must outlive both
 * servers, as they keep a reference to it and need their configuration to stop. Mail is put in and
 * read back straight through the maildir files, without any mail protocol.
 */
#include "mail_servers.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "loopback.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace inet_test {

namespace {

// Runs a server's control program with every output going to log: the
// daemons it leaves behind must not hold the test's own output open, or
// whoever reads it (ctest) waits for them.
int run_logged(const std::vector<std::string>& argv, const std::string& log) {
    // Answers the program's exit status, 127 if it could not be executed, 128 if a signal ended
    // it, and -1 if fork or waitpid failed. The log is opened for appending, so several commands
    // can share one, as the two openssl calls do.
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Daemons inherit open descriptors through exec, so the test's own sockets and pipes are
        // closed here, after 0 to 2 have been redirected.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    return bool(f);
}

bool have(const char* program) { return access(program, X_OK) == 0; }

// False as well when the user does not exist.
bool owned_by(const std::string& path, const char* user) {
    passwd* pw = getpwnam(user);
    return pw && chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

void chown_tree(const std::string& path, const char* user) {
    owned_by(path, user);
    if (dm::is_directory(path))
        for (auto& n : dm::list_directory(path)) chown_tree(path + "/" + n, user);
}

// Waits until something listens on port (up to ten seconds).
bool listening(std::uint16_t port) {
    for (int i = 0; i < 200; ++i) {
        // Each try takes a new socket, since one whose connect has failed cannot be relied on for
        // another attempt. 200 tries with 50 ms between them make the ten seconds.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Messages from new come before those from cur, each group sorted by file name, so the order is
// repeatable but need not be the order of arrival. tmp is left out because a maildir holds
// unfinished deliveries there. A file that cannot be read, for instance because it was moved after
// the listing, is skipped.
std::vector<std::string> read_maildir(const std::string& dir) {
    std::vector<std::string> out;
    for (const char* sub : {"/new", "/cur"}) {
        auto names = dm::list_directory(dir + sub);
        std::sort(names.begin(), names.end());
        for (auto& n : names)
            if (auto t = dm::read_file(dir + sub + "/" + n)) out.push_back(*t);
    }
    return out;
}

}  // namespace

std::uint16_t free_port() {
    std::uint16_t port = 0;
    // Closing the listener at once gives the port back, so that a server can bind it later.
    close(dm::test::listen_loopback(port));
    return port;
}

server_dir::server_dir() {
    // mkdtemp overwrites the X characters in place, hence a writable array. It creates the
    // directory for its owner alone; 0755 lets the servers' own users reach the files below.
    char t[] = "/tmp/dm-inet-XXXXXX";
    path_ = mkdtemp(t);
    chmod(path_.c_str(), 0755);
}

server_dir::~server_dir() {
    // Setting DM_KEEP_SERVERS to any value keeps the logs and configurations for inspection.
    if (!getenv("DM_KEEP_SERVERS")) run_logged({"rm", "-rf", path_}, "/dev/null");
}

bool server_dir::make_certificates() {
    // Being self-signed, cert.pem also serves clients as their CA file. The subjectAltName entries
    // matter because clients match the host name or address against them.
    int a = run_logged({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", file("key.pem"),
                             "-out", file("cert.pem"), "-days", "2", "-subj", "/CN=localhost", "-addext",
                             "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                       file("openssl.log"));
    // Valid in form but made out to another host, so a check against localhost finds a name
    // mismatch.
    int b = run_logged({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", file("other.key"),
                             "-out", file("other.pem"), "-days", "2", "-subj", "/CN=mail.elsewhere.test", "-addext",
                             "subjectAltName=DNS:mail.elsewhere.test"},
                       file("openssl.log"));
    chmod(file("key.pem").c_str(), 0644);
    chmod(file("other.key").c_str(), 0644);
    return a == 0 && b == 0;
}

dovecot::dovecot(const server_dir& dir) : dir_(dir) {}

dovecot::~dovecot() {
    if (running_) {
        run_logged({"/usr/sbin/dovecot", "-c", dir_.file("dovecot.conf"), "stop"}, dir_.file("dovecot-stop.log"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Has to agree with base_dir and the auth-client listener in the configuration that start()
// writes. It is only a path; the socket appears once Dovecot runs.
std::string dovecot::auth_socket() const { return dir_.file("run/auth-client"); }

bool dovecot::start() {
    if (geteuid() != 0) {
        why_ = "the mail servers need root to run (they switch to their own users)";
        return false;
    }
    if (!have("/usr/sbin/dovecot") || !getpwnam("dovenull")) {
        why_ = "Dovecot is not installed (dovecot-pop3d; scripts/setup installs it)";
        return false;
    }
    pop3_port = free_port();
    pop3s_port = free_port();
    const std::string d = dir_.path();
    mkdir((d + "/run").c_str(), 0755);
    mkdir((d + "/mail").c_str(), 0755);
    std::string users;
    // Gives lines such as "u1:{PLAIN}secret", the form the passwd-file driver reads.
    for (int i = 1; i <= 40; ++i) users += "u" + std::to_string(i) + ":{PLAIN}" + password + "\n";
    write_text(d + "/passwd", users);
    // The static userdb maps every login to the dovecot system user, which is why deliver() hands
    // its files to that user and why first_valid_uid is lowered to 1. The zero auth_failure_delay
    // and the anvil-auth-penalty listener with mode 0 switch off the waits after failed logins,
    // which would slow tests of wrong passwords. With disable_plaintext_auth = no, a login works
    // without TLS too.
    std::string conf =
        "base_dir = " + d + "/run\n"
        "state_dir = " + d + "/run/state\n"
        "log_path = " + d + "/dovecot.log\n"
        "protocols = pop3\n"
        "listen = 127.0.0.1, 127.0.0.2\n"
        "default_login_user = dovenull\n"
        "default_internal_user = dovecot\n"
        "default_internal_group = dovecot\n"
        "first_valid_uid = 1\n"
        "ssl = yes\n"
        "ssl_cert = <" + d + "/cert.pem\n"
        "ssl_key = <" + d + "/key.pem\n"
        "disable_plaintext_auth = no\n"
        "auth_failure_delay = 0\n"
        "login_trusted_networks = 127.0.0.0/8\n"
        "auth_mechanisms = plain login apop\n"
        "mail_location = maildir:" + d + "/mail/%u/Maildir\n"
        "pop3_uidl_format = %08Xu%08Xv\n"
        "passdb {\n  driver = passwd-file\n  args = " + d + "/passwd\n}\n"
        "userdb {\n  driver = static\n  args = uid=dovecot gid=dovecot home=" + d + "/mail/%u\n}\n"
        "service pop3-login {\n"
        "  inet_listener pop3 {\n    port = " + std::to_string(pop3_port) + "\n  }\n"
        "  inet_listener pop3s {\n    port = " + std::to_string(pop3s_port) + "\n    ssl = yes\n  }\n"
        "}\n"
        "service auth {\n  unix_listener auth-client {\n    mode = 0666\n  }\n}\n"
        "service anvil {\n  chroot =\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n";
    write_text(d + "/dovecot.conf", conf);
    // The control program returns once the daemon is in the background, so its exit status alone
    // does not show that connections are accepted.
    if (run_logged({"/usr/sbin/dovecot", "-c", d + "/dovecot.conf"}, d + "/dovecot-start.log") != 0 ||
        !listening(pop3_port)) {
        why_ = "Dovecot did not start (see " + d + "/dovecot.log)";
        return false;
    }
    running_ = true;
    return true;
}

void dovecot::deliver(const std::string& user, const std::string& name, const std::string& lf_text) const {
    mkdir(dir_.file("mail/" + user).c_str(), 0700);
    std::string box = dir_.file("mail/" + user + "/Maildir");
    // The empty entry makes Maildir itself, which must exist before its subdirectories. For a user
    // who already has mail the mkdir calls fail harmlessly. The name must be new for each message,
    // since an existing file is overwritten.
    for (const char* sub : {"", "/new", "/cur", "/tmp"}) mkdir((box + sub).c_str(), 0700);
    write_text(box + "/new/" + name, lf_text);
    // The files were created by root. Dovecot's user needs the directories as well as the message,
    // because deleting or moving a file takes write permission on its directory.
    for (const std::string& p : {dir_.file("mail/" + user), box, box + "/new", box + "/cur", box + "/tmp", box + "/new/" + name})
        owned_by(p, "dovecot");
}

std::vector<std::string> dovecot::maildir(const std::string& user) const {
    return read_maildir(dir_.file("mail/" + user + "/Maildir"));
}

postfix::postfix(const server_dir& dir, const dovecot& auth) : dir_(dir), auth_(auth) {}

postfix::~postfix() {
    if (running_) run_logged({"/usr/sbin/postfix", "-c", dir_.file("etc"), "stop"}, dir_.file("postfix-stop.log"));
}

bool postfix::start() {
    if (geteuid() != 0) {
        why_ = "the mail servers need root to run (they switch to their own users)";
        return false;
    }
    // getpwnam returns a shared record that the calls inside owned_by overwrite. Those calls below
    // also ask for "postfix", so the uid and gid read for main_cf still fit; looking up another
    // user in between would require copying them first.
    passwd* pw = getpwnam("postfix");
    if (!have("/usr/sbin/postfix") || !pw) {
        why_ = "Postfix is not installed (postfix; scripts/setup installs it)";
        return false;
    }
    smtp_port = free_port();
    plain_port = free_port();
    submission_port = free_port();
    smtps_port = free_port();
    const std::string d = dir_.path();
    // Parents stand before their children, as mkdir creates one level at a time.
    for (const char* sub : {"/etc", "/queue", "/data", "/vmail", "/vmail/box", "/vmail/box/new", "/vmail/box/cur", "/vmail/box/tmp"})
        mkdir((d + sub).c_str(), 0755);
    owned_by(d + "/data", "postfix");
    chown_tree(d + "/vmail", "postfix");
    std::string main_cf =
        "compatibility_level = 3.6\n"
        "queue_directory = " + d + "/queue\n"
        "data_directory = " + d + "/data\n"
        "mail_owner = postfix\n"
        "inet_interfaces = 127.0.0.1\n"
        "inet_protocols = ipv4\n"
        "myhostname = mx.example.test\n"
        "mydestination =\n"
        "mynetworks = 127.0.0.0/8\n"
        "alias_maps =\n"
        "alias_database =\n"
        "maillog_file = " + d + "/maillog\n"
        "maillog_file_prefixes = /tmp\n"
        "virtual_mailbox_domains = example.test\n"
        "virtual_mailbox_base = " + d + "/vmail\n"
        "virtual_mailbox_maps = static:box/\n"
        "virtual_uid_maps = static:" + std::to_string(pw->pw_uid) + "\n"
        "virtual_gid_maps = static:" + std::to_string(pw->pw_gid) + "\n"
        "smtpd_tls_cert_file = " + d + "/cert.pem\n"
        "smtpd_tls_key_file = " + d + "/key.pem\n"
        "smtpd_tls_security_level = may\n"
        "smtpd_sasl_type = dovecot\n"
        "smtpd_sasl_path = " + auth_.auth_socket() + "\n"
        "smtpd_relay_restrictions = permit_mynetworks, reject_unauth_destination\n"
        "smtpd_recipient_restrictions = check_recipient_access inline:{refused@example.test=REJECT, {later@example.test=451 4.7.1 try again}}\n"
        "message_size_limit = 2048000\n"
        "smtputf8_enable = yes\n";
    write_text(d + "/etc/main.cf", main_cf);
    // The installed master.cf supplies the internal services Postfix needs; the loop below copies
    // it and replaces just the public SMTP listener.
    auto master = dm::read_file("/etc/postfix/master.cf");
    if (!master) {
        why_ = "/etc/postfix/master.cf cannot be read";
        return false;
    }
    std::string m;
    std::size_t p = 0;
    std::string lo = "127.0.0.1:";
    while (p < master->size()) {
        std::size_t nl = master->find('\n', p);
        // A last line without a newline still gets copied: p then becomes size + 1 and ends the
        // loop.
        if (nl == std::string::npos) nl = master->size();
        std::string line = master->substr(p, nl - p);
        p = nl + 1;
        // Matches this exact spacing at the start of a line, so "smtp      unix", the sending
        // client, is copied unchanged. If no line matched, none of the four listeners would exist
        // and the check after the start would fail.
        if (line.rfind("smtp      inet", 0) == 0) {
            m += lo + std::to_string(smtp_port) + " inet n - n - - smtpd\n";
            m += lo + std::to_string(plain_port) +
                 " inet n - n - - smtpd -o smtpd_discard_ehlo_keywords=pipelining,starttls\n";
            m += lo + std::to_string(submission_port) +
                 " inet n - n - - smtpd -o smtpd_tls_security_level=encrypt -o smtpd_sasl_auth_enable=yes"
                 " -o smtpd_relay_restrictions=permit_sasl_authenticated,reject"
                 " -o smtpd_client_restrictions=permit_sasl_authenticated,reject\n";
            m += lo + std::to_string(smtps_port) +
                 " inet n - n - - smtpd -o smtpd_tls_wrappermode=yes -o smtpd_sasl_auth_enable=yes"
                 " -o smtpd_relay_restrictions=permit_sasl_authenticated,reject"
                 " -o smtpd_client_restrictions=permit_sasl_authenticated,reject\n";
            continue;
        }
        m += line + "\n";
    }
    write_text(d + "/etc/master.cf", m);
    run_logged({"/usr/sbin/postfix", "-c", d + "/etc", "start"}, d + "/postfix-start.log");
    // The ports decide, not the exit status of the start command. The first and the last listener
    // written above are probed.
    if (!listening(smtp_port) || !listening(smtps_port)) {
        why_ = "Postfix did not start (see " + d + "/maillog)";
        return false;
    }
    running_ = true;
    return true;
}

std::vector<std::string> postfix::delivered(std::size_t at_least) const {
    // Delivery into the maildir follows the SMTP answer by a moment.
    for (int i = 0; i < 200; ++i) {
        // at_least counts the whole mailbox, earlier tests' mail included. If the number is not
        // reached in time, the caller gets what is there and can report the shortfall.
        auto all = read_maildir(dir_.file("vmail/box"));
        if (all.size() >= at_least) return all;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return read_maildir(dir_.file("vmail/box"));
}

std::string lf(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // Drops a CR only directly before an LF: "a\r\nb\rc" becomes "a\nb\rc", with the lone CR kept.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

std::string crlf(const std::string& t) {
    std::string out;
    for (char c : t) {
        // Expects pure LF text: a line that already ends in CR LF would come out with two CRs.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace inet_test
