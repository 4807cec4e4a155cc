/*
 * Builds the printable text of a book or a distribution list, and splits a printed line into
 * placed columns. The two halves meet in the tab: the text functions put one between parts, and
 * book_print_columns cuts there and works out positions in printer units. Text and columns must
 * use the same form, because it decides whether a line is cut into two parts or up to four.
 */
#include "addressing/book_print.h"

#include <algorithm>
#include <array>

#include "addressing/distribution_list.h"
#include "parse/address.h"
#include "startup/resource_file.h"
#include "startup/text_format.h"

namespace dm {
namespace {

// The full details of one entry: a label, a tab and the field, so that the
// full layout puts every value in the same column; a blank line ends the
// entry.
constexpr std::string_view full_format =
    "Name:\t%s\nCompany:\t%s\nKey:\t%s\nStreet:\t%s\nPost:\t%s\nE-mail:\t%s\nPhone:\t%s\nFax:\t%s\nNotes:\t%s\n\n";

// The bare e-mail address as printed: at most 100 characters.
constexpr std::size_t printed_address_size = 101;

// Numbers yes_no passes to string_table_text; if that gives no text, the English words are used.
constexpr int str_yes = 54;
constexpr int str_no = 55;

// Copies each field into an argument of its own, so the views need to last just for the call.
std::string format_of(std::string_view format, std::initializer_list<std::string_view> fields) {
    std::vector<format_arg> args;
    for (std::string_view f : fields) args.emplace_back(std::string(f));
    return format_text(format, args);
}

std::string yes_no(bool on) {
    return string_table_text(on ? str_yes : str_no).value_or(on ? "Yes" : "No");
}

}  // namespace

std::string book_print_text(std::string_view title, const std::vector<book_entry>& entries, book_print_form form) {
    // The heading is itself a format: its %s takes the book's title.
    std::string heading = string_table_text(str_book_print_heading).value_or("Addresses from '%s'.");
    std::string out = format_of(heading, {title}) + "\n\n";
    for (const book_entry& e : entries) {
        // An empty address is not handed to bare_address; it prints as an empty column.
        std::string email = e.email.empty() ? std::string() : bare_address(e.email, printed_address_size);
        if (form == book_print_form::abbreviated)
            out += format_of("%s\t%s\t%s\t%s\n", {e.name, email, e.phone, e.fax});
        else
            out += format_of(full_format,
                             {e.name, e.company, e.key, e.street, e.post, email, e.phone, e.fax, e.notes});
    }
    return out;
}

std::string list_print_text(std::string_view path, const list_contents& list) {
    std::string out = format_of("Title:\t%s\nFile:\t%s\nTo: field:\t%s\nReply to:\t%s\n", {list.title, path,
                                                                                          list.sender, list.reply_to});
    // The strings from yes_no are temporaries that last to the end of this statement, long enough
    // because format_of copies them.
    out += format_of("Confirm reading:\t%s\nConfirm delivery:\t%s\nUrgent:\t%s\n",
                     {yes_no(list.reading), yes_no(list.delivery), yes_no(list.urgent)});
    // A signature number of 0 or below prints as a dash.
    out += "Signature:\t" + (list.signature > 0 ? std::to_string(list.signature) : std::string("-")) + "\n\n";
    for (const std::string& line : list.lines) out += line + "\n";
    return out;
}

std::vector<print_column> book_print_columns(std::string_view line, int x, int page_width, book_print_form form) {
    const int w = page_width - x;
    std::size_t tab = line.find('\t');
    // When x lies beyond the page's edge, w is negative and the width is held at 0.
    if (tab == std::string_view::npos) return {{x, std::max(0, w), std::string(line)}};

    std::vector<print_column> out;
    if (form == book_print_form::full) {
        // With w = 1200 and x = 0 the label is 300 - 5 = 295 wide, and the value starts at 300
        // with a width of 900 - 5 = 895. Later tabs stay inside the value.
        int label = w / 4 - print_column_gap;
        out.push_back({x, label, std::string(line.substr(0, tab))});
        out.push_back({x + label + print_column_gap, 3 * w / 4 - print_column_gap, std::string(line.substr(tab + 1))});
        return out;
    }
    // Name, address, phone and fax in twelfths of the width; a line with
    // more tabs leaves the rest in the last column.
    constexpr std::array<int, 4> twelfths = {2, 5, 2, 2};
    // With w = 1200 and x = 0 the columns start at 0, 200, 700 and 900, with widths of 195, 495,
    // 195 and 195. Adding the gap back after each column keeps the starts on the twelfths.
    int left = x;
    std::string_view rest = line;
    for (std::size_t i = 0; i < twelfths.size(); ++i) {
        // The last column does not look for a tab and takes the rest. A line with fewer parts also
        // gives npos, and the loop stops without adding empty columns.
        std::size_t cut = i + 1 < twelfths.size() ? rest.find('\t') : std::string_view::npos;
        int width = w * twelfths[i] / 12 - print_column_gap;
        out.push_back({left, width, std::string(rest.substr(0, cut))});
        left += width + print_column_gap;
        if (cut == std::string_view::npos) break;
        rest = rest.substr(cut + 1);
    }
    return out;
}

}  // namespace dm
