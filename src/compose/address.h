// How the program reads what a user typed into an address field: splitting
// a field into addresses, reducing an address to its bare form, classifying
// it (local user, Internet, MHS, list file, group, noticeboard), validating
// a whole field before sending, and expanding list files and groups.
//
// Addresses that come from received mail (replies, reply-all,
// confirmations, forwarded headers) are read with address_origin::received:
// the routing prefixes ("DM:", "IN:", "MHS:", "NB:") and the list forms
// ("@file", "#group") mean nothing then, so a sender can make the program
// neither read a local list file, nor mail a group, nor post to a
// noticeboard, nor choose the transport.
//
// Failures are reported through the host with the message numbers below;
// functions answer whether they succeeded.
//
// Failures: reported to the user here (error boxes naming the address or
// list); the caller adds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "compose/outgoing_record.h"

namespace dm {

// Message numbers of the error list.
constexpr int error_no_mailbox = 26;
constexpr int error_unknown_user = 27;
constexpr int error_user_not_allowed = 28;
constexpr int error_no_internet_gateway = 50;
constexpr int error_not_gateway_user = 55;
constexpr int error_not_group_mail_user = 59;
constexpr int error_list_nesting = 60;
constexpr int error_bad_address = 69;
constexpr int error_unknown_group = 70;
constexpr int error_no_list_file = 71;
constexpr int error_undeliverable = 72;
constexpr int error_no_mhs = 73;

constexpr std::size_t max_address_element = 255;
constexpr std::size_t validate_capacity = 179;
constexpr int max_list_depth = 6;
constexpr std::size_t list_line_piece = 178;

enum class address_class : int {
    undeliverable = 0,
    local = 1,
    internet = 2,
    mhs = 3,
    list_file = 4,
    group = 5,
    noticeboard = 8,
};

enum class address_origin { typed, received };

struct classification {
    address_class cls = address_class::undeliverable;
    std::size_t prefix = 0;  // length of the routing prefix the caller skips
};

// Internet delivery flags of the identity record.
constexpr std::uint16_t inet_via_mhs = 0x1;
constexpr std::uint16_t inet_at_is_internet = 0x2;
constexpr std::uint16_t inet_everything = 0x4;
// MHS delivery flags.
constexpr std::uint16_t mhs_available = 0x1;
constexpr std::uint16_t mhs_at_is_mhs = 0x2;
constexpr std::uint16_t mhs_everything = 0x4;
constexpr std::uint16_t mhs_bare_names = 0x8;

// What classification depends on besides the address.
struct address_environment {
    std::uint16_t internet_flags = 0;
    std::uint16_t mhs_flags = 0;
    bool tcp_available = false;      // the built-in Internet mailer can send now
    bool mailer_preferred = false;   // "Use in preference to LAN mailer for &Internet mail"
    bool mailer_for_all = false;     // "Use for all &outgoing mail, regardless of address"
    // The gateway table: whether a name is a gateway, whether a catch-all
    // and an Internet gateway exist.
    std::function<bool(std::string_view)> is_gateway;
    bool catch_all_gateway = false;
    bool internet_gateway = false;
};

// The environment of the running program: the identity record's flags and
// the mailer's option bits; the Internet mailer and the gateway table are
// asked through their hooks.
address_environment current_address_environment();

// The hooks that the Internet mailer, the gateway table, the address books
// and noticeboards fill once they exist; until then there is no mailer, no
// gateway, no alias and no noticeboard.
bool internet_mailer_available();
bool gateway_named(std::string_view name);
bool catch_all_gateway_exists();
bool internet_gateway_exists();
// The address-book entry for an alias, or empty; with first_match the
// first of several is taken without asking.
std::string address_book_alias(std::string_view element, bool first_match);
// The address books fill the alias lookup at start-up (they sit above this
// layer); without them no name is an alias.
using alias_lookup = std::string (*)(std::string_view element, bool first_match);
void install_alias_lookup(alias_lookup lookup);
bool noticeboard_accepts_posts(std::string_view name);

// The next element of a list from position; empty when the list is
// exhausted. position moves past the consumed comma (or to the end). With
// aliases, an element that is an address-book alias becomes its address.
std::string split_address_list(std::string_view list, std::size_t& position,
                               bool aliases = true, bool first_alias_match = false);

// The bare address of a typed one; false (after error 69) for an
// unbalanced quote or parenthesis. The output holds at most capacity - 1
// characters.
bool extract_address(std::string_view typed, std::string& out,
                     std::size_t capacity = max_address_element + 1,
                     address_origin origin = address_origin::typed);

classification classify_address(std::string_view bare, const address_environment& env,
                                address_origin origin = address_origin::typed);

// True when name can receive mail locally (copied to out when given);
// otherwise the reason has been reported.
bool check_local_user(std::string_view name, std::string* out = nullptr);

// True when every address of the field can be sent to; otherwise the first
// failure has been reported. An empty field answers false without a report.
bool validate_address_list(std::string_view list, const address_environment& env,
                           address_origin origin = address_origin::typed);

// Group tests: whether the current user is in a group (a failed query
// counts as yes), and may use the feature a group guards.
bool group_membership_test(std::string_view group);
bool group_permission_check(std::string_view group);

// Delivers one address through the per-address dispatch of delivery.
using address_dispatch = std::function<void(outgoing_record&)>;

// Expands the list file the record's address names ("@name" without its
// "@"): every address in it goes through dispatch with the record's address
// fields and flags set for it. False when the file cannot be opened or the
// nesting is too deep (reported).
bool expand_list_file(outgoing_record& record, const address_dispatch& dispatch);

// The members of a NetWare group ("#GROUP") who may receive mail, each
// handed to local delivery with forward_depth reset. False when the user
// may not mail groups or the scan cannot start (reported).
bool expand_group(outgoing_record& record, std::string_view group,
                  const address_dispatch& local_delivery);

}  // namespace dm
