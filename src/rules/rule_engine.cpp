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

}  // namespace

void set_rule_hooks(rule_hooks h) { hooks() = std::move(h); }

std::string rule_folder_path(std::string_view argument) {
    std::string name(file_name_part(argument));
    std::string ext(extension_of(name));
    if (ext.empty()) return home_path(name + ".DMM");
    if (iequals(ext, ".DMM")) return home_path(name);
    return shared_path(ext, name);
}

bool apply_rules(message_summary& s, int folder, std::vector<rule_record>& rules, rule_mode mode) {
    for (auto& r : rules) r.matched = 0;
    if (mode == rule_mode::new_mail && ((s.flags & flag_read) || s.file_name.view().starts_with("!"))) return false;
    int stream = open_message(s, folder);
    if (!stream) return false;
    text_source* in = stream_source(stream);
    if (!in) {
        close_message(stream);
        return false;
    }
    match_rules(rules, *in);
    close_message(stream);

    bool acted = false;
    std::optional<rule_context> context;
    for (const rule_record& r : rules) {
        if (r.is_end_of_list() || !(r.matched & 1)) continue;
        if (hooks().veto && hooks().veto(r, s, folder)) continue;
        if (r.action != action_colour) acted = true;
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
                if (!to.empty()) forward_now({context->text, s, folder}, to, true);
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
                if (!arg.empty() && n >= 0 && n <= 15) {
                    s.colour = static_cast<std::uint8_t>(n);
                    (void)save_status(s, folder);  // reports its own failure
                }
                break;
            }
            case action_expire:
                s.flags |= flag_expired;
                (void)save_status(s, folder);  // reports its own failure
                break;
            default: break;
        }
    }
    if (mode == rule_mode::new_mail && acted && !(s.flags & flag_read)) {
        s.flags |= flag_read;
        (void)save_status(s, folder);  // reports its own failure
    }
    return false;
}

rules_applied apply_rule_file(std::vector<message_summary>& list, int folder, std::string_view path,
                              rule_mode mode) {
    rules_applied out;
    rule_list rules = load_rules(path);
    out.damage = rules.damage;
    if (rules.rules.size() <= 1) {
        out.messages = static_cast<int>(list.size());
        return out;
    }
    std::vector<message_summary> kept;
    kept.reserve(list.size());
    for (auto& s : list) {
        ++out.messages;
        bool gone = apply_rules(s, folder, rules.rules, mode);
        bool any = false;
        for (const auto& r : rules.rules) any = any || (r.matched & 1);
        if (any) ++out.matched;
        if (gone)
            ++out.removed;
        else
            kept.push_back(s);
    }
    list = std::move(kept);
    return out;
}

}  // namespace dm
