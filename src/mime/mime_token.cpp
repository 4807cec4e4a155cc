// Tokens, parameters, boundaries and the name lists of MIME header values.
#include <algorithm>
#include <map>
#include <optional>

#include "mime/mime_part.h"
#include "platform/fs.h"
#include "startup/resource_file.h"

namespace dm {
namespace {

// The lists as the resource file holds them; used only when the resource
// file is not open (tools and tests that run without it), and checked
// against the resource file by the unit tests.
const std::vector<std::string>* builtin_list(int item) {
    // The position of a name is its value, so the order must match the resource file and the
    // constants in mime_part.h: "image" at 4 in list 89 has its subtypes in 94. List 97 has four
    // names, so an unknown encoding gives 4, which is mime_encoding_other; a fifth name would turn
    // that into 5, the BinHex value.
    static const std::map<int, std::vector<std::string>> lists = {
        {89, {"text", "multipart", "message", "application", "image", "audio", "video"}},
        {90, {"plain", "html", "enriched", "richtext", "calendar", "csv", "css", "xml",
              "rfc822-headers", "x-vcard", "vcard", "directory"}},
        {91, {"mixed", "alternative", "digest", "parallel", "related", "signed", "encrypted",
              "report", "appledouble", "form-data"}},
        {92, {"rfc822", "partial", "external-body", "delivery-status", "disposition-notification",
              "news", "global"}},
        {93, {"octet-stream", "postscript", "oda", "mac-binhex40", "applefile", "pdf", "zip", "gzip",
              "x-gzip", "x-zip-compressed", "msword", "rtf", "pgp-signature", "pgp-encrypted",
              "pgp-keys", "pkcs7-signature", "pkcs7-mime", "x-pkcs7-signature", "x-pkcs7-mime",
              "ms-tnef", "vnd.ms-tnef", "json", "xml", "x-tar", "vnd.ms-excel", "vnd.ms-powerpoint",
              "vnd.openxmlformats-officedocument.wordprocessingml.document",
              "vnd.openxmlformats-officedocument.spreadsheetml.sheet",
              "vnd.oasis.opendocument.text", "ics", "x-sh"}},
        {94, {"gif", "jpeg", "png", "bmp", "tiff", "webp", "svg+xml", "x-icon", "heic"}},
        {95, {"basic", "mpeg", "wav", "x-wav", "ogg", "mp4", "aac", "flac"}},
        {96, {"mpeg", "quicktime", "mp4", "webm", "x-msvideo", "ogg"}},
        {97, {"7bit", "8bit", "quoted-printable", "base64"}},
    };
    auto it = lists.find(item);
    return it == lists.end() ? nullptr : &it->second;
}

// Lists read from the resource file, kept for as long as the same file is
// open (the parser looks names up for every part).
struct list_cache {
    // The file the lists came from; a different path empties the cache.
    std::string path;
    // An empty optional records that the file gave no list for the item, so it is not asked again.
    std::map<int, std::optional<std::vector<std::string>>> lists;
};

// The pointer leads into the cache, or the static table when no resource file is open. Adding
// other items leaves it valid, as map nodes do not move, but a call after the resource path has
// changed clears the lists and ends its life.
const std::vector<std::string>* name_list(int item) {
    auto& rf = resources();
    if (!rf.is_open()) return builtin_list(item);
    static list_cache cache;
    if (cache.path != rf.path()) {
        cache.lists.clear();
        cache.path = rf.path();
    }
    auto it = cache.lists.find(item);
    if (it == cache.lists.end()) it = cache.lists.emplace(item, rf.read_list(item)).first;
    return it->second ? &*it->second : nullptr;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int mime_name_index(std::string_view name, int list_item) {
    const auto* list = name_list(list_item);
    // No list counts as an empty one, whose length is 0.
    if (!list) return 0;
    for (std::size_t i = 0; i < list->size(); ++i)
        if (iequals((*list)[i], name)) return static_cast<int>(i);
    return static_cast<int>(list->size());
}

int mime_boundary_test(std::string_view boundary, std::string_view line) {
    // The length test also guarantees that line[0] and line[1] exist.
    if (boundary.empty() || line.size() < boundary.size() + 2) return 0;
    if (line[0] != '-' || line[1] != '-' || line.compare(2, boundary.size(), boundary) != 0) return 0;
    // What follows the boundary decides. With boundary "ab", "--ab--" followed by a line end gives
    // 2, "--ab " gives 1, and "--abc" gives 0 because of the "c". A single "-" is not the closing
    // mark and fails the white space test below.
    std::string_view rest = line.substr(2 + boundary.size());
    int result = 1;
    if (rest.size() >= 2 && rest[0] == '-' && rest[1] == '-') {
        result = 2;
        rest.remove_prefix(2);
    }
    for (char c : rest)
        if (!is_space(c)) return 0;
    return result;
}

long mime_token(std::string_view text, std::string_view delimiters, std::string& token,
                std::size_t start) {
    token.clear();
    std::size_t i = start;
    while (i < text.size() && delimiters.find(text[i]) != std::string_view::npos) ++i;
    // A token found always moves past start, so 0 can't be mistaken for a position. An empty token
    // with a positive answer is therefore a real one, written as "".
    if (i >= text.size()) return 0;
    while (i < text.size() && delimiters.find(text[i]) == std::string_view::npos) {
        // Quotes may open in mid-token, and delimiters inside them are plain text: with ";" as
        // delimiter, x"b;c"y;z gives xb;cy and answers 7, the place of the second ";", which the
        // next call skips.
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) return -1;
                if (text[i] == '"') break;
                // The escaped character is appended without being tested, so \" does not close the
                // string.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                token += text[i++];
            }
            ++i;  // the closing quote
            continue;
        }
        token += text[i++];
    }
    return static_cast<long>(i);
}

std::string mime_strip_comments(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    bool in_quotes = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (in_quotes) {
            out += c;
            // Both the backslash and its character stay, because mime_param removes the escapes
            // later; dropping them here would let an escaped quote end the value early.
            if (c == '\\' && i + 1 < value.size()) out += value[++i];
            else if (c == '"') in_quotes = false;
            continue;
        }
        if (c == '"') in_quotes = true;
        // A "(" inside a word ("name=a(1).txt", common in file names left
        // unquoted) is that word's text, not a comment.
        bool starts_comment = c == '(' && (out.empty() || is_space(out.back()) ||
                                           std::string_view(";=/\"").find(out.back()) != std::string_view::npos);
        if (!starts_comment) {
            out += c;
            continue;
        }
        // Starts on the "(" itself, so depth becomes 1 at once, and stops on the ")" that brings
        // it back to 0; the outer loop steps over that one. For "(a (b) c)" the depth runs 1, 2,
        // 1, 0. A comment that never closes takes the rest of the value.
        int depth = 0;
        for (; i < value.size(); ++i) {
            if (value[i] == '\\') ++i;
            else if (value[i] == '(') ++depth;
            else if (value[i] == ')' && --depth == 0) break;
        }
        out += ' ';  // a comment separates what stands around it, as white space does
    }
    return out;
}

long mime_param(std::string_view text, std::size_t position, std::string& name, std::string& value,
                std::string_view equals, std::string_view stops, int flags) {
    name.clear();
    value.clear();
    std::size_t i = position;
    // For the first call only: later calls pass the returned position, already beyond a separator,
    // and the flag would make them skip a parameter. In "text/plain; charset=x; name=y" the first
    // call answers 22, just after the second ";".
    if (flags & mime_param_first) {
        auto semi = text.find(';', i);
        if (semi == std::string_view::npos) return 0;
        i = semi + 1;
    }
    while (i < text.size() && (is_space(text[i]) || text[i] == ';')) ++i;
    if (i >= text.size()) return 0;
    // The name.
    std::size_t name_start = i;
    while (i < text.size() && equals.find(text[i]) == std::string_view::npos &&
           stops.find(text[i]) == std::string_view::npos &&
           !((flags & mime_param_stop_at_space) && (text[i] == ' ' || text[i] == '\t')))
        ++i;
    name.assign(text.substr(name_start, i - name_start));
    // Blanks before the "=" are passed over, so "name =x" still works; "foo bar=1" gives -1 with
    // this flag, but the name "foo bar" without it.
    if ((flags & mime_param_stop_at_space))
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || equals.find(text[i]) == std::string_view::npos) {
        if (!(flags & mime_param_no_trim))
            while (!name.empty() && is_space(name.back())) name.pop_back();
        // The name is left filled for the caller, but -1 carries no position to go on from.
        return name.empty() ? 0 : -1;
    }
    ++i;  // the "="
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '"') {
        ++i;
        // Runs between backslashes are copied whole.
        while (i < text.size() && text[i] != '"') {
            std::size_t run = i;
            while (run < text.size() && text[run] != '"' && text[run] != '\\') ++run;
            value.append(text.substr(i, run - i));
            i = run;
            if (i < text.size() && text[i] == '\\') {
                if (i + 1 < text.size()) ++i;
                // Takes the escaped character whatever it is, so \" stays in the value; a
                // backslash that ends the text stands for itself.
                value += text[i++];
            }
        }
        // A quoted value that never closes is accepted up to the end of the text, where mime_token
        // answers -1. Blanks inside the quotes are kept, since only unquoted values are trimmed.
        if (i < text.size()) ++i;  // the closing quote
        // Whatever follows up to the next separator belongs to nothing.
        while (i < text.size() && stops.find(text[i]) == std::string_view::npos) ++i;
    } else {
        std::size_t value_start = i;
        while (i < text.size() && stops.find(text[i]) == std::string_view::npos) ++i;
        value.assign(text.substr(value_start, i - value_start));
        if (!(flags & mime_param_no_trim))
            while (!value.empty() && is_space(value.back())) value.pop_back();
    }
    if (!(flags & mime_param_no_trim))
        while (!name.empty() && is_space(name.back())) name.pop_back();
    if (i < text.size()) ++i;  // the separator
    if (name.empty() && value.empty()) return 0;
    // May equal text.size(); the next call then finds nothing and answers 0, which ends a caller's
    // loop.
    return static_cast<long>(i);
}

}  // namespace dm
