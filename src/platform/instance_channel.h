// The channel through which a second start of the program hands what it
// was asked to open (a mailto: link, a message file) to the copy already
// running for the same user, instead of opening the mailbox twice.
//
// It is a Unix socket, "instance" in the directory dovrel-mail of the
// user's runtime directory ($XDG_RUNTIME_DIR, else /tmp/dovrel-mail-UID):
// the directory is created 0700 and must be the user's own and private,
// and the listener only takes requests from processes of the same user
// (SO_PEERCRED), so no other user can make the program open anything.
//
// A request is "DMREQ <length>\n" and that many bytes; the listener
// answers "OK\n" once it has taken it.
//
// Failures: returned with a reason; nothing is shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace dm {

constexpr std::size_t instance_request_max = 2u << 20;

// The socket's directory, created private when missing; nullopt (reason
// in error) when it exists but is another user's or others may enter it.
std::optional<std::string> instance_directory(std::string& error);

// Hands request to the running program. True when it took it; false when
// none listens (error says why), which means this start is the first.
bool hand_to_running_instance(std::string_view request, std::string& error);

class instance_listener {
public:
    instance_listener() = default;
    ~instance_listener();
    instance_listener(const instance_listener&) = delete;
    instance_listener& operator=(const instance_listener&) = delete;

    // Starts listening; a socket left by a program that ended is replaced,
    // one that answers is not (false: another copy runs).
    bool listen(std::string& error);
    int fd() const { return fd_.get(); }
    // Takes one waiting request (waiting at most a second for its bytes);
    // nullopt when the caller is another user or sent no whole request.
    std::optional<std::string> accept_request();

private:
    unique_fd fd_;
    std::string path_;
};

}  // namespace dm
