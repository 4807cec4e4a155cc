// The rule record: one filtering rule (96 bytes, little-endian, packed).
//
//   offset  width  field
//   0       u16    match scope: header-field bits (0-255) or an expression
//                  scope (256 headers, 512 body, 768 both)
//   2       u16    matched mark: set while the engine runs; written as it
//                  stands, ignored when read
//   4       u16    action code 0-13; 255 is the end-of-list marker, never
//                  stored
//   6       40     trigger text, NUL-terminated
//   46      50     action argument, NUL-terminated
//
// Rule files are read by other copies of the program on the same shared
// disk: the layout and every number below never change.
//
// Failures: decode answers false for fewer than 96 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dm {

constexpr std::size_t rule_record_size = 96;
constexpr std::size_t rule_trigger_width = 40;
constexpr std::size_t rule_argument_width = 50;
// What the rule editor lets a user type.
constexpr std::size_t rule_trigger_max = 38;
constexpr std::size_t rule_argument_max = 49;

// Header-field bits of the match scope.
constexpr std::uint16_t rule_from = 1;
constexpr std::uint16_t rule_cc = 2;
constexpr std::uint16_t rule_to = 4;
constexpr std::uint16_t rule_subject = 8;
constexpr std::uint16_t rule_reply_to = 16;
constexpr std::uint16_t rule_sender = 32;
// Expression scopes.
constexpr std::uint16_t rule_in_headers = 256;
constexpr std::uint16_t rule_in_body = 512;
constexpr std::uint16_t rule_anywhere = 768;

// Action codes, stored in rule files.
enum rule_action : std::uint16_t {
    action_copy = 0,
    action_move = 1,
    action_delete = 2,
    action_forward = 3,
    action_save = 4,
    action_append = 5,
    action_print = 6,
    action_reply_text = 7,
    action_reply_files = 8,
    action_add_to_list = 9,
    action_remove_from_list = 10,
    action_run = 11,
    action_colour = 12,
    action_expire = 13,
    action_end_of_list = 255,
};
constexpr std::uint16_t rule_action_count = 14;

struct rule_record {
    std::uint16_t scope = 0;
    std::uint16_t matched = 0;
    std::uint16_t action = 0;
    std::string trigger;
    std::string argument;

    bool is_expression() const { return scope >= rule_in_headers; }
    bool tests_headers() const { return scope < rule_in_headers || (scope & rule_in_headers) != 0; }
    bool tests_body() const { return (scope & rule_in_body) != 0; }
    bool is_end_of_list() const { return action == action_end_of_list; }
    bool operator==(const rule_record&) const = default;
};

// The record that closes every in-memory rule list.
rule_record end_of_list_marker();

// A rule with its fields given (the matched mark clear).
rule_record make_rule(std::uint16_t scope, std::uint16_t action, std::string trigger, std::string argument = {});

// Texts longer than their fields are cut so that each keeps its NUL.
void encode(const rule_record& r, std::span<std::uint8_t, rule_record_size> out);
// Reads every field; the matched mark comes back 0 whatever was stored.
bool decode(std::span<const std::uint8_t> in, rule_record& r);

}  // namespace dm
