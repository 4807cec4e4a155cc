// The POP3 client: one conversation with the user's POP3 server. It logs
// in (APOP, SASL PLAIN or LOGIN, or USER and PASS; a password crosses the
// network in the clear only when the account says "none" for TLS), counts
// the waiting messages or retrieves them into new-mail files, and deletes
// retrieved ones on the server when asked.
//
// Nothing is lost: a message is deleted on the server only after its
// new-mail file has been written, flushed and renamed into place. Messages
// land in batches (pop3_landing_batch): their files are written, made
// durable together, put in place a few at a time with a flush of the
// directory, and only then are their identifiers added to the seen-message
// memory and their DELE commands sent, so a run cut short at any moment
// fetches again at most pop3_refetch_at_most messages. Headers the program trusts in its
// own files are renamed in retrieved mail, so a sender can neither set a
// message's status nor name a local file.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inet/connection.h"
#include "inet/progress_texts.h"
#include "inet/server_account.h"

namespace dm {

// What went wrong, as the error messages tell it. Never renumber: the
// values below 128 are the connection layer's, the others the steps.
enum class pop3_step : int {
    none = 0,
    greeting = 128,
    user = 129,
    pass = 130,
    stat = 131,
    list = 133,
    new_mail_file = 134,
    retrieve = 135,
    dele = 136,
    quit = 137,
    tls = 138,   // TLS refused or failed
    auth = 139,  // no login method the account allows
};

enum class pop3_mode { collect, login_only, count_only };

// The most messages written before their files are put in place and
// deleted on the server (new_mail_landing; a batch also lands once it
// holds 16 MB, and when the retrieval ends).
constexpr std::size_t pop3_landing_batch = 1024;
// What a run killed at the wrong moment fetches again, at most: the
// messages whose names were being put in place together.
constexpr std::size_t pop3_refetch_at_most = 32;

struct pop3_options {
    std::string newmail_dir;   // where the new-mail files go
    std::string memory_path;   // the seen-message memory; empty: none
    std::uint32_t size_limit = 0;  // bytes; 0 none
    bool delete_retrieved = true;
    bool unread_only = false;  // leave seen messages (by the memory) on the server
};

struct pop3_result {
    bool ok = false;
    int count = 0;       // login_only: 1; count_only: waiting; collect: files written
    pop3_step step = pop3_step::none;
    tcp_error error = tcp_error::none;
    std::string reason;  // what failed, for dmtool and the trace
    std::string server_reply;  // the refusal the server gave, if any
    std::uint64_t round_trips = 0;
    std::uint64_t bytes = 0;
};

pop3_result pop3_converse(const server_account& account, const pop3_options& options, pop3_mode mode,
                          const inet_status& status = {});

// The headers renamed in mail from outside ("X-DMFLAGS" becomes
// "X-Outside-X-DMFLAGS"), in the header of the message only.
void rename_trusted_headers(std::string& message);

}  // namespace dm
