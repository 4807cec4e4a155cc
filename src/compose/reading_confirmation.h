// Reading confirmations: when a message that asks for one (status flag
// 0x2000) is first read, a short receipt goes back to the address in its
// X-Confirm-Reading-To header, or else to its reply address. The address
// comes from received mail and is taken only as received: one that typed
// would name a list file, a group, a noticeboard or a route gets nothing.
//
// Failures: an address left out is reported to the user here (warning);
// sending the receipt reports through the sending code.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "compose/outgoing_record.h"
#include "parse/message_summary.h"

namespace dm {

// Resource-file item 6: the receipt's text, given the message's date text,
// its sender and subject, then the hour, minute, day, month name and year
// of the reading.
constexpr int item_confirmation_text = 6;

// Whether the user sends confirmations at all (the setting in stand-alone
// mode, the delivery details the network module holds otherwise), and
// whether this message gets one (asked for, and not a file whose name
// begins with "!").
bool confirmations_refused();
bool wants_confirmation(const message_summary& s);

// The receipt for the message (its stored text and summary), read at
// `when`: a record without the settings' defaults, marked as a receipt,
// subject "RCPT: %.45s". nullptr when the message names no usable address.
// With a network module, the address of a message that came through MHS
// gets "MHS:", and of one received from outside "IN:", when its bare form
// would not be routed that way by itself (an MHS address then fails as
// every MHS address does while the program has no MHS output).
std::unique_ptr<outgoing_record> confirmation_record(std::string_view message, const message_summary& s,
                                                     std::time_t when);

// Builds and sends it; true when it was delivered or queued.
bool send_reading_confirmation(std::string_view message, const message_summary& s);

}  // namespace dm
