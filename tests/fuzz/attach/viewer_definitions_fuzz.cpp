// VIEWER.DM texts: every definition read back has fields of the stored
// widths and a temporary-file extension of letters and digits, and
// writing the definitions and reading them again gives the same.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/viewer_defs.h"

namespace {
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto defs = dm::parse_viewer_definitions(in);
    for (const auto& d : defs) {
        check(d.kind >= 0 && d.kind <= dm::viewer_kind_type, "kind");
        check(d.key.size() < dm::viewer_key_width, "key width");
        check(d.command.size() < dm::viewer_command_width, "command width");
        check(d.temp_extension == "-" ||
                  (d.temp_extension.size() >= 2 && d.temp_extension[0] == '.' &&
                   d.temp_extension.size() < dm::viewer_extension_width),
              "temporary-file extension form");
        for (std::size_t i = 1; d.temp_extension != "-" && i < d.temp_extension.size(); ++i)
            check(std::isalnum(static_cast<unsigned char>(d.temp_extension[i])), "letters and digits");
        auto argv = dm::viewer_arguments(d.command, "/tmp/x y;z");
        check(argv.empty() || argv.back() == "/tmp/x y;z", "the file is one argument");
    }
    // Definitions whose texts hold no line ends or field separators in the
    // key survive a round trip through the file.
    bool plain = true;
    for (const auto& d : defs)
        plain = plain && d.key.find_first_of(";\r\n") == std::string::npos && !d.key.empty() &&
                d.command.find_first_of("\r\n") == std::string::npos &&
                d.command.find_last_not_of(" \t") == d.command.size() - 1 &&
                (d.kind != dm::viewer_kind_extension || d.key[0] == '.');
    if (plain) {
        auto again = dm::parse_viewer_definitions(dm::format_viewer_definitions(defs));
        check(again.size() == defs.size(), "round trip count");
        for (std::size_t i = 0; i < defs.size(); ++i)
            check(again[i].kind == defs[i].kind && again[i].key == defs[i].key &&
                      again[i].command == defs[i].command &&
                      again[i].temp_extension == defs[i].temp_extension,
                  "round trip fields");
    }
    return 0;
}
