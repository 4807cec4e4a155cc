// The summariser and the address and date tools over arbitrary bytes, as
// they meet every new message from outside.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parse/address.h"
#include "parse/date.h"
#include "parse/header.h"
#include "parse/summarise.h"
#include "platform/host.h"

namespace {

}  // namespace

// Summarises the whole input as a message, gives its first line to the address, date and header
// helpers, then reads it all again in short lines. Only the field sizes and line lengths are
// checked; the helpers' results are dropped, so they just have to return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static dm::silent_host host;
    // The comma expression makes the static initialiser install the host once, on the first run.
    static bool installed = (dm::install_host(&host), true);
    (void)installed;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    dm::text_source in(bytes);
    dm::message_summary s;
    dm::summarise(in, s);
    if (s.sender.view().size() > 29 || s.subject.view().size() > 35 || s.date_text.view().size() > 15) __builtin_trap();

    // With no newline, find gives npos and substr takes the whole input.
    std::string_view first = bytes.substr(0, bytes.find('\n'));
    dm::personal_name(first, 30);
    dm::bare_address(first, 29);
    dm::date_record d;
    std::string text;
    dm::parse_date(first, &d, &text);
    if (auto f = dm::split_header_line(first)) dm::header_value(f->value);

    dm::text_source lines(bytes);
    std::string line;
    // A limit of 64 must leave at most 63 characters in line.
    while (lines.read_line(line, 64))
        if (line.size() > 63) __builtin_trap();
    return 0;
}
