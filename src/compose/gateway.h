// Gateways: outside programs that carry mail the program cannot carry
// itself. Each is defined by a 512-byte block of DMGATE.SYS in the program
// directory (the first block is a header, not read); only the first 302
// bytes of a block are used:
//
//   offset  width  field
//   0       1      flags: 1 incoming names a program, 2 Internet gateway,
//                  4 simple envelope, 16 one message per recipient,
//                  32 remove "NAME/" from addresses, 64 catch-all, 128 "$$"
//                  envelope
//   1       1      flags: 1 Bcc recipients in the same message
//   2       2      not used
//   4       16     name (the part before "/" in its addresses), case ignored
//   20      52     incoming: directory the gateway leaves mail in, or the
//                  program to run (flag 1); template
//   72      50     outgoing directory for message files; template
//   122     100    program to run after each message file; template
//   222     14     file-name pattern of incoming files; template
//   236     16     file-name template of outgoing files; empty = unique .CNM
//   252     50     sender template; empty = "server/user"
//
// A file that is empty or not a multiple of 512 bytes long defines none.
// Program templates are split into arguments before the "~" codes are
// filled in, and started with an argument vector: no address, subject or
// file name can add an argument or reach a shell.
//
// Failures: a gateway command that cannot be built is reported here;
// programs that fail to start or collect go to the host's unshown_failure.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose/outgoing_record.h"

namespace dm {

constexpr std::size_t gateway_block = 512;
constexpr std::size_t gateway_used = 302;
constexpr const char* gateway_file_name = "DMGATE.SYS";

// Flags at offset 0. Written in the file: never renumber.
constexpr std::uint8_t gw_incoming_program = 0x01;
constexpr std::uint8_t gw_internet = 0x02;
constexpr std::uint8_t gw_simple_envelope = 0x04;
constexpr std::uint8_t gw_per_recipient = 0x10;
constexpr std::uint8_t gw_strip_prefix = 0x20;
constexpr std::uint8_t gw_catch_all = 0x40;
constexpr std::uint8_t gw_dollar_envelope = 0x80;
// Flags at offset 1.
constexpr std::uint8_t gw_bcc_together = 0x01;

struct gateway_definition {
    std::uint8_t flags = 0;
    std::uint8_t flags2 = 0;
    std::string name;          // 16
    std::string incoming;      // 52
    std::string outgoing;      // 50
    std::string program;       // 100
    std::string pattern;       // 14
    std::string file_name;     // 16
    std::string sender;        // 50
};

// One block's first 302 bytes (the rest of a block is zero).
bool decode(std::span<const std::uint8_t> block, gateway_definition& out);
void encode(const gateway_definition& g, std::span<std::uint8_t, gateway_block> block);
// The gateways a whole file's bytes define.
std::vector<gateway_definition> decode_gateway_file(std::span<const std::uint8_t> bytes);

// The table of this run: read once at start-up, from a DMGATE.SYS that
// only its owner (the user or the administrator) may write; another is
// ignored with warning 701.
void load_gateways();
std::vector<gateway_definition>& gateways();

// 1-based number of the first gateway that is a catch-all or whose name
// equals the part of address before its first "/"; 0 when none.
std::uint16_t gateway_for(std::string_view address);
// The first gateway with flag 2 or 64; 0 when none.
std::uint16_t internet_gateway();
// Whether a template field of any gateway uses the user's name.
bool gateways_need_user_name();

// Collecting: with flag 32 the "NAME/" prefix leaves the address and the
// typed text.
void collect_gateway_address(outgoing_record& record, std::uint16_t gateway);

// Writes the gateway messages for the collected entries of kind gateway.
// result is told of each recipient's outcome (address, delivery code, ok,
// and the report mark that mark() gave before the attempt).
using gateway_result = std::function<void(std::string_view address, int code, bool ok, int mark)>;
void flush_gateways(outgoing_record& record, const recipient_list& collected, const gateway_result& result,
                    const std::function<int()>& mark);

// Moves the files gateways left for the user into the new-mail directory
// as new .CNM files; a file is taken only once it has stopped changing
// (the same size and time as at the previous call, and at least a second
// old). Answers the number moved.
int collect_gateway_mail();
// Starts the incoming program of every gateway with flag 1 (the main
// window's mail checks call it); a gateway whose program from an earlier
// check still runs is passed over.
void run_gateway_programs();

// A program template split into arguments first, then each argument
// expanded: what gateway programs are started with.
std::vector<std::string> gateway_command(std::string_view program_template, const struct template_values& values);

}  // namespace dm
