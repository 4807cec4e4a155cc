/*
 * Runs a rule list over stored messages: a message is matched against the whole list first, then
 * the actions of the rules that matched run in list order until one moves or deletes it. The
 * public entry points build one rule_matcher and hand it to apply_prepared; they differ in who
 * stores a changed status. The result of matching lies in the rules themselves, in bit 0 of
 * matched, so a rule list serves one message at a time.
 */
#include "rules/rule_engine.h"

#include <cerrno>
#include <cstdlib>

#include "compose/forward.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "rules/auto_answer.h"
#include "rules/rule_actions.h"
#include "rules/rule_file.h"
#include "rules/rule_match.h"
#include "startup/identity.h"
#include "store/message_ops.h"
#include "store/message_stream.h"
#include "store/shared_dirs.h"

namespace dm {
namespace {

rule_hooks& hooks() {
    static rule_hooks h;
    return h;
}

// True only when the message has left its folder, which ends the rule run in apply_prepared. A
// copy answers false even when it succeeds, and so does a move that reports copied_only, so later
// rules still see the message.
bool copy_or_move(message_summary& s, int folder, const rule_record& r, const std::string& arg) {
    if (arg.empty()) return false;
    std::string path = rule_folder_path(arg);
    auto found = find_file(path);
    if (!found) {
        current_host().error(error_rule_folder_missing, file_name_part(path));
        return false;
    }
    if (r.action == action_copy) {
        (void)add_message(s, folder, *found);  // reports its own failure
        return false;
    }
    bool copied_only = false;
    return move_message(s, folder, *found, &copied_only) && !copied_only;
}

// The engine over one message with the list made ready. A status the
// rules change (colour, expired, read) is left for the caller to store:
// status_changed says so; a message moved or deleted has been stored.
bool apply_prepared(message_summary& s, int folder, std::vector<rule_record>& rules, rule_matcher& matcher,
                    rule_mode mode, bool& status_changed) {
    status_changed = false;
    // Cleared before the first return, because apply_rule_list counts from these marks after each
    // message: a skipped or unreadable one would otherwise count with the marks of the message
    // before it.
    for (auto& r : rules) r.matched = 0;
    if (mode == rule_mode::new_mail && ((s.flags & flag_read) || s.file_name.view().starts_with("!"))) return false;
    int stream = open_message(s, folder);
    if (!stream) return false;
    text_source* in = stream_source(stream);
    if (!in) {
        close_message(stream);
        return false;
    }
    matcher.match(*in);
    // Closed before the actions, which may move or delete the message. Matching is complete by
    // now, so no action changes which rules have matched.
    close_message(stream);

    bool acted = false;
    std::optional<rule_context> context;
    for (const rule_record& r : rules) {
        if (r.is_end_of_list() || !(r.matched & 1)) continue;
        // Asked before acted is set, so a vetoed rule does not mark new mail read.
        if (hooks().veto && hooks().veto(r, s, folder)) continue;
        // Set on the match, not on success: in new-mail mode a message whose copy rule failed is
        // marked read as well.
        if (r.action != action_colour) acted = true;
        // Read at the first matching rule and kept for the rest, so a message that triggers
        // nothing costs no second header read.
        if (!context) {
            context = read_rule_context(s, folder);
            if (!context) break;
        }
        switch (r.action) {
            case action_copy:
            case action_move:
                if (copy_or_move(s, folder, r, expand_rule_argument(r, *context))) return true;
                break;
            case action_delete:
                if (delete_message(s, folder, false, true, false)) return true;
                break;
            case action_forward: {
                std::string to = expand_rule_argument(r, *context);
                if (to.empty()) break;
                if (auto text = message_text(s, folder)) forward_now({*text, s, folder}, to, true);
                break;
            }
            case action_save:
            case action_append: {
                std::string path = expand_rule_argument(r, *context);
                if (!path.empty() && !extract_message(s, folder, path, r.action == action_append))
                    current_host().unshown_failure("save the message for a rule", path, errno);
                break;
            }
            case action_print:
                if (hooks().print) hooks().print(s, folder);
                break;
            case action_reply_text:
            case action_reply_files:
                send_auto_answer(r, *context);
                break;
            case action_add_to_list:
            case action_remove_from_list:
                update_sender_list(r, *context);
                break;
            case action_run:
                run_rule_program(r, s, folder, *context);
                break;
            case action_colour: {
                std::string arg = expand_rule_argument(r, *context);
                char* end = nullptr;
                long n = std::strtol(arg.c_str(), &end, 10);
                // strtol turns an empty argument into 0, a valid colour, so emptiness is tested
                // apart. Of numbers, "15" is taken and "16" leaves the colour alone.
                if (!arg.empty() && n >= 0 && n <= 15) {
                    s.colour = static_cast<std::uint8_t>(n);
                    status_changed = true;
                }
                break;
            }
            case action_expire:
                s.flags |= flag_expired;
                status_changed = true;
                break;
            default: break;
        }
    }
    if (mode == rule_mode::new_mail && acted && !(s.flags & flag_read)) {
        s.flags |= flag_read;
        status_changed = true;
    }
    return false;
}

}  // namespace

void set_rule_hooks(rule_hooks h) { hooks() = std::move(h); }

// The directory part of the argument is dropped first. "dir/NEWS" and "NEWS.DMM" both give
// NEWS.DMM in the home mailbox directory, while "NEWS.ABC" goes to shared_path with ".ABC" and the
// full name.
std::string rule_folder_path(std::string_view argument) {
    std::string name(file_name_part(argument));
    std::string ext(extension_of(name));
    if (ext.empty()) return home_path(name + ".DMM");
    if (iequals(ext, ".DMM")) return home_path(name);
    return shared_path(ext, name);
}

bool apply_rules(message_summary& s, int folder, std::vector<rule_record>& rules, rule_mode mode) {
    rule_matcher matcher(rules);
    bool changed = false;
    bool gone = apply_prepared(s, folder, rules, matcher, mode, changed);
    if (changed && !gone) (void)save_status(s, folder);  // reports its own failure
    return gone;
}

bool apply_rules_leaving_status(message_summary& s, int folder, std::vector<rule_record>& rules, rule_mode mode,
                                bool& status_changed) {
    rule_matcher matcher(rules);
    return apply_prepared(s, folder, rules, matcher, mode, status_changed);
}

rules_applied apply_rule_list(std::vector<message_summary>& list, int folder, std::vector<rule_record>& rules,
                              rule_mode mode) {
    rules_applied out;
    out.messages = static_cast<int>(list.size());
    if (rules.size() <= 1) return out;
    rule_matcher matcher(rules);
    std::vector<bool> gone(list.size(), false);
    // These point into list, so list must not grow, shrink or be reordered until save_statuses has
    // run; removal therefore waits for the end.
    std::vector<message_summary*> changed;
    for (std::size_t i = 0; i < list.size(); ++i) {
        bool status_changed = false;
        gone[i] = apply_prepared(list[i], folder, rules, matcher, mode, status_changed);
        // Counts the message once however many rules matched. Vetoed rules count too, since the
        // matcher sets the marks before the veto is asked.
        for (const auto& r : rules)
            if (r.matched & 1) {
                ++out.matched;
                break;
            }
        if (gone[i]) ++out.removed;
        else if (status_changed) changed.push_back(&list[i]);
    }
    // Every status the run changed is stored at once: one rewrite of the
    // folder's index, flushed once, rather than one per message.
    if (!changed.empty()) (void)save_statuses(changed, folder);  // reports its own failures
    if (out.removed > 0) {
        std::vector<message_summary> kept;
        kept.reserve(list.size() - static_cast<std::size_t>(out.removed));
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!gone[i]) kept.push_back(std::move(list[i]));
        list = std::move(kept);
    }
    return out;
}

rules_applied apply_rule_file(std::vector<message_summary>& list, int folder, std::string_view path,
                              rule_mode mode) {
    // A missing file yields just the end marker, so apply_rule_list then returns at once with only
    // the message count filled in.
    rule_list rules = load_rules(path);
    rules_applied out = apply_rule_list(list, folder, rules.rules, mode);
    out.damage = rules.damage;
    return out;
}

}  // namespace dm
