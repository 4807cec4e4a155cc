/*
 * Builds rule records in memory and converts them to and from the 96-byte stored form, in which
 * the two texts start at offsets 6 and 46 and fill the record exactly (6 + 40 + 50 = 96).
 */
#include "rules/rule_record.h"

#include "platform/coding.h"

namespace dm {

rule_record end_of_list_marker() {
    rule_record r;
    r.action = action_end_of_list;
    return r;
}

rule_record make_rule(std::uint16_t scope, std::uint16_t action, std::string trigger, std::string argument) {
    rule_record r;
    r.scope = scope;
    r.action = action;
    r.trigger = std::move(trigger);
    r.argument = std::move(argument);
    return r;
}

void encode(const rule_record& r, std::span<std::uint8_t, rule_record_size> out) {
    put_u16le(out, 0, r.scope);
    put_u16le(out, 2, r.matched);
    put_u16le(out, 4, r.action);
    put_text(out, 6, r.trigger, rule_trigger_width);
    put_text(out, 46, r.argument, rule_argument_width);
}

bool decode(std::span<const std::uint8_t> in, rule_record& r) {
    // A short buffer leaves r untouched; bytes past the first 96 are ignored.
    if (in.size() < rule_record_size) return false;
    r.scope = get_u16le(in, 0);
    r.matched = 0;
    r.action = get_u16le(in, 4);
    r.trigger = get_text(in, 6, rule_trigger_width);
    r.argument = get_text(in, 46, rule_argument_width);
    return true;
}

}  // namespace dm
