/*
 * Turns the glossary file into a list of entries and back, keeps that list in order, and replaces
 * the word before the caret with its entry's text. Loading reads and decodes, saving encodes and
 * writes; expansion finds the word, looks it up, and resolves file references in the text found.
 * The functions share no state: callers hold the entries and apply the replacement to their own
 * text.
 */
#include "compose/glossary.h"

#include <algorithm>

#include "compose/record_file.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"

namespace dm {

namespace {

constexpr char mark = 0x16;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int compare_nocase(std::string_view a, std::string_view b) {
    std::string x = ascii_upper(a), y = ascii_upper(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

// The text runs to the next mark wherever it stands, so its own last line end is kept. For mark
// mark "ab" LF "hi" LF mark LF LF, the entry is "ab" with "hi\n", and the two remaining line ends
// are skipped as lines without marks.
std::vector<glossary_entry> decode_glossary(std::string_view bytes) {
    std::vector<glossary_entry> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        std::string_view line = bytes.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        std::size_t next = nl == std::string_view::npos ? bytes.size() : nl + 1;
        if (line.size() < 2 || line[0] != mark || line[1] != mark) {
            pos = next;
            continue;
        }
        glossary_entry e;
        e.abbreviation = line.substr(2);
        if (!e.abbreviation.empty() && e.abbreviation.back() == '\r') e.abbreviation.pop_back();
        std::size_t end = bytes.find(mark, next);
        std::string_view text = bytes.substr(next, end == std::string_view::npos ? std::string_view::npos : end - next);
        for (char c : text)
            if (c != '\r') e.text += c;
        out.push_back(std::move(e));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return out;
}

std::string encode_glossary(const std::vector<glossary_entry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        out += mark;
        out += mark;
        out += e.abbreviation;
        out += '\n';
        for (char c : e.text)
            if (c != '\r') out += c;
        out += mark;
        out += "\n\n";
    }
    return out;
}

// An existing but empty file gives an empty list, not nullopt.
std::optional<std::vector<glossary_entry>> load_glossary() {
    auto bytes = read_file(home_path(glossary_file));
    if (!bytes) return std::nullopt;
    return decode_glossary(*bytes);
}

bool save_glossary(const std::vector<glossary_entry>& entries) {
    std::string path = home_path(glossary_file);
    if (!write_file_atomic(path, encode_glossary(entries), 0600)) {
        current_host().error(error_record_write, path, "the glossary could not be written");
        return false;
    }
    return true;
}

// The stable sort leaves abbreviations that differ only in case in their previous order.
void sort_glossary(std::vector<glossary_entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const glossary_entry& a, const glossary_entry& b) {
        return compare_nocase(a.abbreviation, b.abbreviation) < 0;
    });
}

// The position is meaningful only if entries are already sorted ignoring case. With "abc" and
// "Sig", adding "sig" is no duplicate and answers 1, before "Sig".
int glossary_insert_position(const std::vector<glossary_entry>& entries, std::string_view abbreviation) {
    for (const auto& e : entries)
        if (e.abbreviation == abbreviation) return -1;
    std::size_t i = 0;
    while (i < entries.size() && compare_nocase(entries[i].abbreviation, abbreviation) < 0) ++i;
    return static_cast<int>(i);
}

std::string glossary_insertion(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') continue;
        if (c == '~' && i + 1 < text.size() && text[i + 1] == '?') {
            // In "a~?f~b" the name is "f" and copying resumes at "b". Without a closing "~", the
            // rest of the text is the name.
            std::size_t close = text.find('~', i + 2);
            std::string_view name = text.substr(i + 2, close == std::string_view::npos ? std::string_view::npos
                                                                                      : close - i - 2);
            // A file that cannot be read adds nothing, and the text after the reference still
            // follows.
            if (auto file = read_file(name)) {
                std::size_t pos = 0;
                while (pos < file->size()) {
                    std::size_t nl = file->find('\n', pos);
                    std::string line = file->substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    // The last line gains a line end even if the file has none; a final line end
                    // adds no extra empty line.
                    out += line + "\n";
                    if (nl == std::string::npos) break;
                    pos = nl + 1;
                }
            }
            if (close == std::string_view::npos) break;
            i = close;
            continue;
        }
        out += c;
    }
    return out;
}

// Characters after the caret don't count: in "hi sig" with the caret at 6, the word is 3 to 6.
// Matching is case-sensitive, the first equal entry wins, and out is written only when the answer
// is expanded.
expansion_result expand_abbreviation(const std::vector<glossary_entry>& entries, std::string_view text,
                                     std::size_t caret, glossary_expansion& out) {
    caret = std::min(caret, text.size());
    std::size_t start = caret;
    while (start > 0 && !blank(text[start - 1])) --start;
    if (start == caret) return expansion_result::no_word;
    std::string_view word = text.substr(start, caret - start);
    for (const auto& e : entries) {
        if (e.abbreviation != word) continue;
        out.start = start;
        out.end = caret;
        out.replacement = glossary_insertion(e.text);
        return expansion_result::expanded;
    }
    return expansion_result::not_found;
}

}  // namespace dm
