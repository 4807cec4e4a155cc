// Automatic answers of the "send text file as reply" and "send files as
// reply" rules. An answer goes only to a person: never to mail that says
// it was sent automatically (Auto-Submitted other than "no"), to list or
// bulk mail (Precedence bulk, list or junk, or a List-Id), to an empty
// return address or one of the user's own, and at most once a day to each
// sender. The answer says that it is one (Auto-Submitted: auto-replied),
// so the other side's responder does not answer it in turn.
//
// The senders answered today are kept in AUTOREPL.DAT in the home mailbox
// directory, one "YYYYMMDD address" line each; the file is rewritten
// atomically under a lock, so two copies of the program answer once.
//
// Failures: an answer that may not or cannot be sent is skipped quietly.
#pragma once

#include <string>
#include <string_view>

#include "rules/rule_actions.h"

namespace dm {

constexpr const char* auto_answer_file = "AUTOREPL.DAT";

// Why a message gets no automatic answer ("" when it may get one).
std::string auto_answer_refusal(const rule_context& c);

// Records that address is answered on day (YYYYMMDD) in the file at path;
// false when it was already answered that day or the file cannot be
// written.
bool claim_auto_answer(std::string_view path, std::string_view address, std::string_view day);

// Builds and sends the answer of a rule 7 or 8 for the triggering message.
bool send_auto_answer(const rule_record& r, const rule_context& c);

}  // namespace dm
