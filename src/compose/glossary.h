// The glossary: abbreviations the editor expands in place into longer
// texts. GLOSSARY.DM in the home mailbox directory holds the entries:
//
//   0x16 0x16 abbreviation LF    (at most 29 characters)
//   text ...                     (line ends LF)
//   0x16 LF LF                   the end of the entry
//
// Lines before an entry's 0x16 0x16 line are ignored. In a text, "~?" and
// a file name up to the next "~" stand for the lines of that file.
//
// Failures: a glossary that cannot be written is reported to the user
// here (error box); reading answers nothing for a missing file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

constexpr std::string_view glossary_file = "GLOSSARY.DM";
constexpr std::size_t glossary_abbreviation_max = 29;
constexpr std::size_t glossary_text_max = 16380;

struct glossary_entry {
    std::string abbreviation;
    std::string text;  // "\n" line ends
    bool operator==(const glossary_entry&) const = default;
};

std::vector<glossary_entry> decode_glossary(std::string_view bytes);
std::string encode_glossary(const std::vector<glossary_entry>& entries);

// The user's glossary; nullopt when there is no file.
std::optional<std::vector<glossary_entry>> load_glossary();
// Writes it in one step; false (reported) when it cannot be written.
bool save_glossary(const std::vector<glossary_entry>& entries);

// Sorted by abbreviation ignoring case, as the GLS list shows them.
void sort_glossary(std::vector<glossary_entry>& entries);
// Where a new abbreviation goes: before the first entry that sorts after
// or equal to it; -1 when the name is there already (exactly).
int glossary_insert_position(const std::vector<glossary_entry>& entries, std::string_view abbreviation);

// What the glossary key does to a text: the word that ends at the caret
// (the run of non-blank characters on the caret's line) is replaced.
struct glossary_expansion {
    std::size_t start = 0, end = 0;  // the word in the text
    std::string replacement;         // "\n" line ends
};
enum class expansion_result { expanded, no_word, not_found };
expansion_result expand_abbreviation(const std::vector<glossary_entry>& entries, std::string_view text,
                                     std::size_t caret, glossary_expansion& out);

// An entry's text as inserted: "~?file~" becomes the file's lines, "~"
// with any other character stays as it is.
std::string glossary_insertion(std::string_view entry_text);

}  // namespace dm
