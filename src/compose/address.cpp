/*
 * Turns address text from a field or a list file into bare, classified addresses, checks whether a
 * field can be sent to, and breaks lists and groups into single deliveries. Validation runs each
 * element through split_address_list, extract_address and classify_address in that order, then
 * applies the check that fits its class. The two expansion functions reuse the caller's record,
 * overwriting its address fields before each callback. Nested list files share list_depth and
 * open_lists(), which are program-wide, so expansion must stay on one thread and each list must
 * undo its own entry.
 */
#include "compose/address.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "compose/list_reference.h"
#include "mime/stream.h"
#include "netmodule/netmodule.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "startup/system_config.h"
#include "startup/user_db.h"

namespace dm {
namespace {

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view skip_white(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

std::string trim_trailing(std::string s) {
    while (!s.empty() && is_blank(s.back())) s.pop_back();
    return s;
}

// The nesting depth of open list files, across the whole program.
int list_depth = 0;

}  // namespace

namespace {
// Null until install_alias_lookup runs. Until then address_book_alias answers empty, which
// split_address_list takes as "no alias" and keeps the text as written.
alias_lookup installed_alias_lookup = nullptr;
}
void install_alias_lookup(alias_lookup lookup) { installed_alias_lookup = lookup; }
std::string address_book_alias(std::string_view element, bool first_match) {
    return installed_alias_lookup ? installed_alias_lookup(element, first_match) : std::string{};
}
bool noticeboard_accepts_posts(std::string_view) { return false; }

// The flags and booleans are a snapshot taken at this call, while is_gateway holds the function
// itself, so gateway names are looked up when an address is classified.
address_environment current_address_environment() {
    address_environment env;
    const network_identity& id = identity();
    env.internet_flags = id.internet_flags;
    env.mhs_flags = id.mhs_flags;
    env.tcp_available = internet_mailer_available();
    // These two option bits come from the settings' internet_flags, a different word from the
    // identity's internet_flags copied above. The inet_ constants of one must not be tested
    // against the other.
    env.mailer_preferred = (settings().internet_flags & inet_prefer_over_lan) != 0;
    env.mailer_for_all = (settings().internet_flags & inet_all_outgoing) != 0;
    env.is_gateway = gateway_named;
    env.catch_all_gateway = catch_all_gateway_exists();
    env.internet_gateway = internet_gateway_exists();
    return env;
}

// Copies characters until a comma that stands outside quotes, parentheses and braces. For the list
// "A, B" x, bob with its quotes, the comma at index 2 is kept and the one at index 8 ends the
// element, leaving position at 9. The next call skips the blank there and returns bob.
std::string split_address_list(std::string_view list, std::size_t& position, bool aliases,
                               bool first_alias_match) {
    // A position beyond the end is clamped, so the call returns an empty element instead of
    // reading out of range.
    std::size_t i = std::min(position, list.size());
    while (i < list.size() && list[i] == ' ') ++i;
    std::string element;
    bool in_quotes = false, brace = false;
    int depth = 0;
    for (; i < list.size(); ++i) {
        char c = list[i];
        if (c == ',' && !in_quotes && depth == 0 && !brace) {
            ++i;
            break;
        }
        if (c == '"') {
            in_quotes = !in_quotes;
        } else if (!in_quotes && depth == 0 && c == '{') {
            // Braces are a flag and not a count, so the first closing brace ends the group however
            // many were opened. Parentheses do nest, and are not counted inside braces.
            brace = true;
        } else if (!in_quotes && depth == 0 && c == '}') {
            brace = false;
        } else if (c == '(' && !in_quotes && !brace) {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        }
        element += c;
    }
    position = i;
    element = trim_trailing(std::move(element));
    if (aliases && !element.empty()) {
        std::string alias = address_book_alias(element, first_alias_match);
        if (!alias.empty()) element = std::move(alias);
    }
    return element;
}

bool extract_address(std::string_view typed, std::string& out, std::size_t capacity,
                     address_origin origin) {
    out.clear();
    std::string_view text = skip_white(typed);
    std::string element;
    if (text.find(',') != std::string_view::npos) {
        std::size_t pos = 0;
        // Only the first element of a comma list is read. Alias lookup is off here, because
        // replacing aliases is left to the caller's own split.
        element = split_address_list(text, pos, false);
    } else {
        element = std::string(text.substr(0, max_address_element));
    }
    const bool typed_prefixes = origin == address_origin::typed;
    // A typed routing prefix ends the work early: the text after it keeps its quotes, parentheses
    // and brackets, and the prefix stays for classify_address to recognise. NB: is not among these
    // and goes through the removal steps below.
    if (typed_prefixes && !element.empty() && element.front() != '@' &&
        element.find(':') != std::string::npos &&
        (starts_with_ci(element, "IN:") || starts_with_ci(element, "DM:") ||
         starts_with_ci(element, "MHS:"))) {
        // A capacity of zero is handled apart because capacity - 1 would wrap to the largest
        // size_t and lift the limit.
        out = element.substr(0, capacity ? capacity - 1 : 0);
        return true;
    }
    // Quoted parts out, then comments (nested).
    std::string unquoted;
    bool in_quotes = false;
    for (char c : element) {
        if (c == '"') in_quotes = !in_quotes;
        else if (!in_quotes) unquoted += c;
    }
    if (in_quotes) {
        current_host().error(error_bad_address, element);
        return false;
    }
    std::string left;
    int depth = 0;
    for (char c : unquoted) {
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (depth == 0) left += c;
        // Stops at the first unmatched closing parenthesis. Without this, ")(" would count down to
        // -1, back up to 0, and pass as balanced.
        if (depth < 0) break;
    }
    if (depth != 0) {
        current_host().error(error_bad_address, element);
        return false;
    }
    std::string result;
    std::size_t lt = left.find('<');
    std::size_t gt = lt == std::string::npos ? std::string::npos : left.find('>', lt);
    if (lt != std::string::npos && gt != std::string::npos) {
        // Blanks around an @ before the bracket, with a colon after it, mark a form in which the
        // brackets are part of the address, so the typed text is kept whole. The " @ " it still
        // contains is what classify_address later looks for.
        std::size_t spaced_at = left.find(" @ ");
        if (spaced_at != std::string::npos && spaced_at < lt && left.find(':', lt) != std::string::npos)
            result = std::string(typed);
        else
            result = left.substr(lt + 1, gt - lt - 1);
    } else {
        std::string_view rest = left;
        if (typed_prefixes && (starts_with_ci(rest, "IN:") || starts_with_ci(rest, "DM:")))
            rest.remove_prefix(3);
        result = std::string(skip_white(rest));
    }
    // A list reference keeps the display name typed before it.
    if (typed_prefixes && !result.empty() && result.front() == '@' &&
        result.find('@', 1) == std::string::npos) {
        std::string_view e = skip_white(element);
        if (!e.empty() && e.front() == '"') {
            std::size_t close = e.find('"', 1);
            if (close != std::string_view::npos) {
                std::string_view after = skip_white(e.substr(close + 1));
                // The reference must follow the closing quote with nothing but blanks between.
                // "Staff" @staff passes and becomes "Staff"@staff, with the blank dropped.
                if (after.substr(0, result.size()) == result)
                    result = std::string(e.substr(0, close + 1)) + result;
            }
        }
    }
    result = trim_trailing(std::move(result));
    if (capacity == 0) result.clear();
    else if (result.size() > capacity - 1) result.resize(capacity - 1);
    out = std::move(result);
    return true;
}

classification classify_address(std::string_view a, const address_environment& env,
                                address_origin origin) {
    using ac = address_class;
    // A received address skips these tests, so DM:ann is then judged as a whole by the later
    // rules, with a prefix length of 0.
    if (origin == address_origin::typed) {
        if (starts_with_ci(a, "MHS:")) return {ac::mhs, 4};
        if (starts_with_ci(a, "DM:")) return {ac::local, 3};
        if (starts_with_ci(a, "IN:")) return {ac::internet, 3};
        if (starts_with_ci(a, "NB:")) return {ac::noticeboard, 3};
    }
    if (!a.empty() && a.front() == '@') {
        std::string_view rest = a.substr(1);
        // A second @ or a % makes this a mail route and not a file name, whatever its origin. The
        // test must precede the origin check, or received routes would be undeliverable.
        if (rest.find_first_of("@%") != std::string_view::npos) return {ac::internet, 0};
        if (origin == address_origin::received) return {ac::undeliverable, 0};
        return {ac::list_file, 1};
    }
    // The prefix length is 0, so the # stays on the name. validate_address_list cuts it off
    // itself, and expand_group accepts the name with or without it.
    if (!a.empty() && a.front() == '#')
        return {origin == address_origin::typed ? ac::group : ac::undeliverable, 0};
    // The send-everything options come after the @ and # tests, so list files and groups keep
    // their own class even when all other mail takes one route.
    if (env.internet_flags & inet_everything) return {ac::internet, 0};
    if (env.tcp_available && env.mailer_for_all) return {ac::internet, 0};
    if (env.mhs_flags & mhs_everything) return {ac::mhs, 0};
    std::size_t slash = a.find('/');
    if (slash != std::string_view::npos &&
        ((env.is_gateway && env.is_gateway(a.substr(0, slash))) || env.catch_all_gateway))
        return {ac::local, 0};
    const bool inet1 = env.internet_flags & inet_via_mhs;
    const bool mhs1 = env.mhs_flags & mhs_available;
    if (a.find('@') != std::string_view::npos) {
        if (a.find_first_of("{}") != std::string_view::npos || a.find(" @ ") != std::string_view::npos)
            return {ac::mhs, 0};
        // With a single carrier available the choice follows from that. An Internet gateway
        // decides next, and the two "at" flags matter only when both carriers are on. For example,
        // internet_flags 0x3 and mhs_flags 0x3 without a gateway give internet, since that flag is
        // asked first.
        if (inet1 && !mhs1) return {ac::internet, 0};
        if (env.tcp_available && !mhs1) return {ac::internet, 0};
        if (env.internet_gateway) return {ac::internet, 0};
        if (mhs1 && !inet1) return {ac::mhs, 0};
        if (env.internet_flags & inet_at_is_internet) return {ac::internet, 0};
        if (env.mhs_flags & mhs_at_is_mhs) return {ac::mhs, 0};
        return {ac::undeliverable, 0};
    }
    // Reached only without an @, so this is the bang-path form host!user.
    if (a.find('!') != std::string_view::npos) return {ac::internet, 0};
    if (mhs1 && (env.mhs_flags & mhs_bare_names)) return {ac::mhs, 0};
    return {ac::local, 0};
}

// Without the network module a name is looked up in the user table, or, when users are not listed,
// must equal the identity's own name. On failure the output string is left untouched.
bool check_local_user(std::string_view name, std::string* out) {
    if (program().module_less || !netmodule().loaded()) {
        bool ok;
        if (mailbox_configuration().flags & config_listed_users)
            ok = find_user(name).has_value();
        else
            ok = iequals(name, identity().user_name);
        if (!ok) {
            current_host().error(error_unknown_user, name);
            return false;
        }
    } else {
        switch (netmodule().user_lookup(name)) {
            case -7:
                // Reports only the part before the slash. Without a slash, find gives npos and
                // substr keeps the whole name.
                current_host().error(error_no_mailbox, name.substr(0, name.find('/')));
                return false;
            case -6:
            case -1:
                current_host().error(error_unknown_user, name);
                return false;
            case -2:
                current_host().error(error_user_not_allowed, name);
                return false;
            default:
                break;
        }
    }
    if (out) *out = std::string(name);
    return true;
}

// Any nonzero answer counts as membership, including the -1 of a failed query, and without the
// module everyone passes.
bool group_membership_test(std::string_view group) {
    if (program().module_less || !netmodule().loaded()) return true;
    return netmodule().group_membership(group, identity().user_name) != 0;
}

bool group_permission_check(std::string_view group) {
    if (program().module_less || !netmodule().loaded()) return true;
    int answer = netmodule().group_membership(group, identity().user_name);
    if (answer == 0) return false;
    if (answer != -1) return true;
    // The group may not exist: the user passes unless listed in NO<group>.
    std::string no_group = "NO" + std::string(group);
    // For GROUPMAIL the second question is about NOGROUPMAIL: an answer of 1 refuses the user,
    // while 0 or another -1 lets the user pass.
    return netmodule().group_membership(no_group, identity().user_name) <= 0;
}

namespace {

// The list file a reference names, inside the list directories only.
std::string find_list_file(std::string_view name) { return resolve_list_reference(name); }

// The list files being read, outermost first: a list that names one of
// them again is a loop, stopped at once rather than at the depth limit.
std::vector<std::string>& open_lists() {
    // Holds resolved paths and grows and shrinks together with list_depth, so nested expansions
    // all see the same chain.
    static std::vector<std::string> lists;
    return lists;
}

bool known_group(std::string_view group) {
    if (program().module_less || !netmodule().loaded()) return false;
    void* handle = nullptr;
    auto first = netmodule().member_scan_start(ascii_upper(group), handle);
    if (handle) netmodule().member_scan_end(handle);
    // Either sign is enough: an open handle without a first member still means that the group
    // exists, only that it is empty. The scan is closed at once because only its start is of
    // interest.
    return first.has_value() || handle != nullptr;
}

}  // namespace

// Inside the switch, break accepts the element and goes on to the next, while return false ends at
// the first refusal. The flag any separates a field that ran out after good addresses from one
// that held none.
bool validate_address_list(std::string_view list, const address_environment& env,
                           address_origin origin) {
    std::size_t pos = 0;
    bool any = false;
    for (;;) {
        std::string element = split_address_list(list, pos, true, true);
        if (element.empty()) return any;
        any = true;
        std::string bare;
        if (!extract_address(element, bare, validate_capacity, origin)) return false;
        classification c = classify_address(bare, env, origin);
        // substr throws when the start lies past the end, hence the min. The view points into bare
        // and is valid only for this pass of the loop.
        std::string_view a = std::string_view(bare).substr(std::min(c.prefix, bare.size()));
        switch (c.cls) {
            case address_class::undeliverable:
                current_host().error(error_undeliverable, element);
                return false;
            case address_class::local: {
                std::size_t slash = a.find('/');
                // An address for a named gateway, such as FAX/123 when FAX is one, passes here
                // because check_local_user would look it up as a user.
                if (slash != std::string_view::npos && env.is_gateway && env.is_gateway(a.substr(0, slash)))
                    break;
                if (!check_local_user(ascii_upper(a))) return false;
                break;
            }
            case address_class::internet:
                // The built-in mailer needs no further permission, but takes the address only if
                // preferred or if inet_via_mhs is off. With that flag on and no preference set,
                // the user must pass the GW_USERS test even though the mailer is available.
                if (env.tcp_available && (env.mailer_preferred || !(env.internet_flags & inet_via_mhs)))
                    break;
                if (env.internet_flags & inet_via_mhs) {
                    if (!group_membership_test("GW_USERS")) {
                        current_host().error(error_not_gateway_user, element);
                        return false;
                    }
                } else if (!env.internet_gateway) {
                    current_host().error(error_no_internet_gateway, element);
                    return false;
                }
                break;
            case address_class::mhs:
                if (!(env.mhs_flags & mhs_available)) {
                    current_host().error(error_no_mhs, element);
                    return false;
                }
                break;
            case address_class::list_file: {
                // A display name typed before the reference is not part of the file name.
                std::string_view name = a;
                if (std::size_t at = bare.rfind('@'); !bare.empty() && bare.front() == '"')
                    name = std::string_view(bare).substr(at + 1);
                if (find_list_file(name).empty()) {
                    current_host().error(error_no_list_file, name);
                    return false;
                }
                break;
            }
            case address_class::group:
                if (!group_permission_check("GROUPMAIL")) {
                    current_host().error(error_not_group_mail_user, element);
                    return false;
                }
                if (!known_group(a.substr(1))) {
                    current_host().error(error_unknown_group, a.substr(1));
                    return false;
                }
                break;
            case address_class::noticeboard:
                if (!noticeboard_accepts_posts(a)) {
                    current_host().error(error_undeliverable, element);
                    return false;
                }
                break;
            default:
                return false;
        }
    }
}

namespace {

// A list-file command: "\WORD value".
void list_command(outgoing_record& r, std::string_view line, bool outermost,
                  const address_dispatch& dispatch) {
    // The caller has already seen the backslash, so dropping one character is in range. A word
    // without a blank after it has an empty value, which the yes/no commands read as no.
    std::string_view rest = line.substr(1);
    std::size_t end = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, end);
    std::string_view value = end == std::string_view::npos ? std::string_view{} : skip_white(rest.substr(end));
    auto set_role = [&](std::uint32_t role) {
        // The old role is cleared first because a record has one role at a time. The new one holds
        // for the following lines of this file, until another role command or the restore at the
        // end of expand_list_file.
        r.flags_word = (r.flags_word & ~(role_mask)) | role;
    };
    auto yes = [&] { return !value.empty() && (value.front() == 'Y' || value.front() == 'y'); };
    if (iequals(word, "TO")) set_role(role_to);
    else if (iequals(word, "CC")) set_role(role_cc);
    else if (iequals(word, "BCC")) set_role(role_bcc);
    else if (iequals(word, "READING")) r.confirm_reading = yes();
    else if (iequals(word, "DELIVERY")) r.confirm_delivery = yes();
    else if (iequals(word, "URGENT")) r.urgent = yes();
    else if (iequals(word, "NOSIG")) r.no_signature = yes();
    else if (iequals(word, "SIGNATURE")) {
        long n = std::strtol(std::string(value).c_str(), nullptr, 10);
        // The file counts signatures from 1 and the record from 0, so 3 is stored as 2. Text that
        // is not a number makes strtol return 0 and so means no signature.
        if (n <= 0) r.no_signature = true;
        else r.signature = static_cast<std::uint8_t>(n - 1);
    } else if (iequals(word, "SENDER")) {
        std::size_t p = 0;
        std::string sender = split_address_list(value, p, false);
        if (!sender.empty()) {
            // The sender is dispatched at once as its own address, with role_raw added for that
            // single call. Both address fields get the text as written, without extract_address.
            std::uint32_t saved = r.flags_word;
            r.flags_word |= role_raw;
            r.typed_address = sender;
            r.address = sender;
            dispatch(r);
            r.flags_word = saved;
        }
        // Set after the dispatch above, so it marks only the addresses that follow in this file.
        r.flags_word |= flag_suppressed;
    } else if (iequals(word, "REPLYTO")) {
        // Only the list the user addressed may set the reply address; a list nested within it is
        // ignored here.
        if (outermost) {
            r.reply_to = std::string(value.substr(0, identity().reply_field_length));
        }
    }
}

}  // namespace

// One record serves the whole file: commands change its settings and address lines overwrite its
// address fields before dispatch. Only flags_word is put back at the end. A bad line is reported
// and skipped, and the result is still true.
bool expand_list_file(outgoing_record& r, const address_dispatch& dispatch) {
    // This is a view into r.address, which the loop below overwrites, so name must not be used
    // once addresses are being read.
    std::string_view name = r.address;
    if (!name.empty() && name.front() == '@') name.remove_prefix(1);
    // Checked before the count goes up, so six lists may be open at once and a seventh is refused.
    if (list_depth >= max_list_depth) {
        current_host().error(error_list_nesting, name);
        return false;
    }
    std::string path = find_list_file(name);
    file_source src;
    if (path.empty() || !src.open(path)) {
        current_host().error(error_no_list_file, name);
        return false;
    }
    // Compares resolved paths and not the names as written, so two spellings that resolve to the
    // same path are still seen as a loop.
    for (const std::string& open : open_lists())
        if (open == path) {
            current_host().error(error_list_nesting, name);
            return false;
        }
    const bool outermost = list_depth == 0;
    // From here to the end there is no early return. Any added one must also restore the flags,
    // lower the depth and pop the path, or later lists would be refused wrongly.
    ++list_depth;
    open_lists().push_back(path);
    const std::uint32_t saved_flags = r.flags_word;
    // A nested list starts without the mark that a SENDER command in the outer list may have set;
    // the saved flags bring it back afterwards.
    r.flags_word &= ~flag_suppressed;
    line_reader in(src);
    std::string_view raw;
    while (in.next(raw)) {
        std::string line(strip_line_end(raw));
        if (line.empty()) continue;
        // Comes before the command and comment tests, so those lines are bound by the width too:
        // 178 characters pass and 179 do not.
        if (line.size() > list_line_piece) {
            // A list file's lines have a fixed width; a longer one is refused
            // rather than read as pieces that would each be an address.
            current_host().error(error_bad_address, line.substr(0, list_line_piece));
            continue;
        }
        if (line.front() == '\\') {
            list_command(r, line, outermost, dispatch);
            continue;
        }
        if (line.front() == ';' || line.front() == '*' || line.front() == ' ' ||
            static_cast<unsigned char>(line.front()) == 0xD2)
            continue;
        std::size_t p = 0;
        std::string element = split_address_list(line, p);
        if (element.empty()) continue;
        std::string bare;
        if (!extract_address(element, bare)) continue;
        r.typed_address = element;
        r.address = bare;
        dispatch(r);
    }
    r.flags_word = saved_flags;
    --list_depth;
    open_lists().pop_back();
    return true;
}

bool expand_group(outgoing_record& r, std::string_view group, const address_dispatch& local_delivery) {
    std::string name = ascii_upper(group.substr(group.starts_with("#") ? 1 : 0));
    if (!group_membership_test("GROUPMAIL")) {
        current_host().error(error_not_group_mail_user, name);
        return false;
    }
    if (program().module_less || !netmodule().loaded()) {
        current_host().error(error_unknown_group, name);
        return false;
    }
    void* handle = nullptr;
    auto member = netmodule().member_scan_start(name, handle);
    // A handle without a member is an empty group: the loop does not run and the call succeeds.
    if (!handle && !member) {
        current_host().error(error_unknown_group, name);
        return false;
    }
    auto member_in = [](std::string_view g, const std::string& m) {
        return netmodule().group_membership(g, m) != 0;  // a failed query counts as membership
    };
    while (member) {
        // Refers to the string inside member, so it is valid only until the next scan result
        // replaces it.
        const std::string& m = *member;
        // Since a failed query counts as membership, a failed NOMAIL query leaves the member out,
        // while a failed MAILUSERS query lets the member in. SUPERVISOR is exempt from both.
        if (iequals(m, "SUPERVISOR") || (!member_in("NOMAIL", m) && member_in("MAILUSERS", m))) {
            r.typed_address = m;
            r.address = m;
            // The record is shared by all members, so a depth raised while delivering to one would
            // otherwise count against the next.
            r.forward_depth = 0;
            local_delivery(r);
        }
        member = netmodule().member_scan_next(handle);
    }
    if (handle) netmodule().member_scan_end(handle);
    return true;
}

}  // namespace dm
