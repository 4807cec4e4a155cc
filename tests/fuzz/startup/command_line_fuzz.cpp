// The command-line tokenizer and the three passes on any text. A line
// rebuilt from the tokens (each quoted) must give the same tokens again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "startup/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    dm::tokens t = dm::tokenize_command_line(line);

    bool quotable = true;
    std::string rebuilt;
    for (const auto& w : t.words) {
        if (w.find('"') != std::string::npos) quotable = false;
        rebuilt += " \"" + w + "\"";
    }
    if (quotable && dm::tokenize_command_line(rebuilt).words != t.words) std::abort();

    auto switches = dm::read_switches(t.words);
    if (!switches) return 0;
    auto lang = dm::read_language_pass(*switches);
    if (lang.code.size() > 4) std::abort();
    auto mod = dm::read_module_pass(*switches);
    if (mod.config_name.size() > dm::max_config_name) std::abort();
    if (mod.config_name.find('/') != std::string::npos) std::abort();
    // The main pass without the switches that look at files.
    std::vector<dm::switch_pair> no_files;
    for (const auto& s : *switches)
        if (s.letter != 'F' && s.letter != 'J' && s.letter != 'B') no_files.push_back(s);
    dm::main_pass m;
    dm::read_main_pass(no_files, size % 2 == 0, m);
    if (m.message.subject.size() > dm::max_command_subject) std::abort();
    return 0;
}
