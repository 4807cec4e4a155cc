// Private mail servers for the tests: Dovecot (POP3, and the login service
// Postfix asks) and Postfix (SMTP), each configured in a scratch directory
// and listening on free ports of 127.0.0.1 only, stopped when the object
// goes. Both need root (the servers switch to their own users); when a
// server cannot run here, why() says so and the tests skip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace inet_test {

// A free TCP port of 127.0.0.1 (bound and released).
std::uint16_t free_port();

class server_dir {
public:
    server_dir();
    ~server_dir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // A self-signed certificate for localhost and 127.0.0.1 (cert.pem,
    // key.pem), and one for another host (other.pem, other.key).
    bool make_certificates();

private:
    std::string path_;
};

class dovecot {
public:
    explicit dovecot(const server_dir& dir);
    ~dovecot();
    bool start();
    const std::string& why() const { return why_; }
    std::uint16_t pop3_port = 0;   // STLS offered
    std::uint16_t pop3s_port = 0;  // implicit TLS
    std::string auth_socket() const;
    // Places a message into user's maildir (LF line ends, as Dovecot keeps them).
    void deliver(const std::string& user, const std::string& name, const std::string& lf_text) const;
    // The messages in user's maildir (new and cur).
    std::vector<std::string> maildir(const std::string& user) const;
    // The users u1..u40 log in with "secret".
    static constexpr const char* password = "secret";

private:
    const server_dir& dir_;
    std::string why_;
    bool running_ = false;
};

class postfix {
public:
    postfix(const server_dir& dir, const dovecot& auth);
    ~postfix();
    bool start();
    const std::string& why() const { return why_; }
    std::uint16_t smtp_port = 0;         // STARTTLS offered, no login
    std::uint16_t plain_port = 0;        // no pipelining, no TLS
    std::uint16_t submission_port = 0;   // STARTTLS required, AUTH
    std::uint16_t smtps_port = 0;        // implicit TLS, AUTH
    // What the server delivered (every recipient of example.test lands here).
    // Waits (up to ten seconds) until at least that many are there.
    std::vector<std::string> delivered(std::size_t at_least = 0) const;

private:
    const server_dir& dir_;
    const dovecot& auth_;
    std::string why_;
    bool running_ = false;
};

// The maildir text with CR LF made LF, to compare with what went in.
std::string lf(const std::string& s);
std::string crlf(const std::string& lf_text);

}  // namespace inet_test
