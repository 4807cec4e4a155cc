// Re-wrapping arbitrary text at a width taken from the input: every line
// stays within the width (or the room a long prefix leaves), and the text's
// characters other than blanks and quotation marks all come out.
#include "fuzz_split.h"
#include "mime/reflow.h"

namespace {
std::string marks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\t' && dm::reader_quote_chars.find(c) == std::string_view::npos)
            out += c;
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    int width = 5 + data[0] % 120;
    std::string_view text = fuzz::as_text(data + 1, size - 1);
    std::size_t i = 0;
    std::string out;
    int clamped = width < dm::reflow_min_width ? dm::reflow_min_width : width;
    dm::reflow_text([&]() -> int { return i < text.size() ? static_cast<unsigned char>(text[i++]) : -1; },
                    [&](std::string_view line) {
                        std::size_t lead = line.find_first_not_of("+>!#]} \t");
                        if (lead == std::string_view::npos) lead = line.size();
                        if (lead > dm::reflow_max_prefix) lead = dm::reflow_max_prefix;
                        std::size_t limit = std::max<std::size_t>(clamped, lead + dm::reflow_min_text);
                        fuzz::check(line.size() <= limit + 1, "line within the width");
                        out.append(line);
                        out += '\n';
                    },
                    dm::reader_quote_chars, width);
    fuzz::check(marks(out) == marks(text), "no character lost or added");
    return 0;
}
