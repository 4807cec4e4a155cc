// dmtool abook list BOOK | import BOOK FILE | export BOOK FILE | print BOOK
// [--full]: address books from the command line; print writes the text the
// book window prints (the abbreviated list, or every entry's details). The exchange format follows FILE's
// extension: .vcf vCard, .csv CSV with a header line, anything else the
// address book's own text format. An import into a book that does not
// exist creates it.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "addressing/address_book.h"
#include "addressing/book_charset.h"
#include "addressing/book_csv.h"
#include "addressing/book_print.h"
#include "addressing/book_text.h"
#include "addressing/vcard.h"
#include "command.h"
#include "folder_arg.h"
#include "platform/fs.h"
#include "platform/safe_file.h"

namespace {

// Lists, imports, exports and prints address books. The run function matches the subcommand by
// word and argument count, turns the book argument into a path with book_path and passes it on.
// Listing, exporting and printing share entries_by_name, which collects all entries before
// anything goes to standard output, so a read failure leaves no partial result there. Import and
// export pick the exchange format from the other file's extension through format_of. Entry text is
// converted from OEM to UTF-8 only where it is shown on the terminal; the export formatters get
// the entries as read.
enum class format { text, vcard, csv };

// Only the last path component counts and case is ignored: "old.csv/CARDS.VCF" is vCard, while
// "notes" and "notes.txt" are text.
format format_of(const std::string& file) {
    std::string_view ext = dm::extension_of(dm::file_name_part(file));
    if (dm::iequals(ext, ".vcf")) return format::vcard;
    if (dm::iequals(ext, ".csv")) return format::csv;
    return format::text;
}

// Tries the argument as given first, then, if it has no extension, with .DMR added. When nothing
// is found it still answers a path, "friends" becoming "friends.DMR", so that import can create
// that book; the other subcommands must cope with a missing file themselves.
std::string book_path(const std::string& arg) {
    std::string p = dm::to_slashes(arg);
    if (auto found = dm::find_file(p)) return *found;
    if (dm::extension_of(dm::file_name_part(p)).empty()) {
        if (auto found = dm::find_file(p + ".DMR")) return *found;
        return p + ".DMR";
    }
    return p;
}

// Reads errno at the moment of the call, so it belongs directly after the failed operation;
// another library call in between could replace the value.
std::string reason() { return std::strerror(errno); }

// The entries in name order, as the book window lists them.
bool entries_by_name(const std::string& book, std::vector<dm::book_entry>& out, std::string& error) {
    auto view = dm::load_book(book);
    if (!view) {
        error = "cannot read " + book + ": " + reason();
        return false;
    }
    // A damaged but loadable book is no failure. The warning goes to standard error so that the
    // listing on standard output stays usable by scripts.
    if (!view->problem.empty())
        std::fprintf(stderr, "dmtool: warning: %s: %s; what is readable follows\n", dmtool::printable(book).c_str(),
                     view->problem.c_str());
    // The order comes from the index, not from the entry numbers. On a failed read, out keeps the
    // entries read so far, and callers must discard it.
    for (const dm::index_record& r : view->index) {
        dm::book_entry e;
        if (!dm::read_entry(book, r.entry_number, e)) {
            error = "cannot read entry " + std::to_string(r.entry_number) + " of " + book;
            return false;
        }
        out.push_back(e);
    }
    return true;
}

int list(const std::string& book) {
    std::vector<dm::book_entry> entries;
    std::string error;
    if (!entries_by_name(book, entries, error)) return dmtool::fail(error);
    for (const dm::book_entry& e : entries)
        std::printf("%s\t%s\t%s\t%s\n", dmtool::printable(dm::utf8_from_oem(e.name)).c_str(),
                    dmtool::printable(dm::utf8_from_oem(e.key)).c_str(),
                    dmtool::printable(dm::utf8_from_oem(e.email)).c_str(),
                    dmtool::printable(dm::utf8_from_oem(e.phone)).c_str());
    return 0;
}

// The file is read and parsed completely before the book is touched, so an unreadable file or
// malformed CSV neither creates nor changes a book.
int import(const std::string& book, const std::string& file) {
    auto text = dm::read_file(file);
    if (!text) return dmtool::fail("cannot read " + file + ": " + reason());
    std::vector<dm::book_entry> entries;
    switch (format_of(file)) {
        case format::vcard: {
            int skipped = 0;
            entries = dm::parse_vcards(*text, &skipped);
            if (skipped) std::fprintf(stderr, "dmtool: %d card(s) without a name or an address skipped\n", skipped);
            break;
        }
        case format::csv: {
            std::string problem;
            auto rows = dm::parse_csv(*text, problem);
            if (!rows) return dmtool::fail(file + ": " + problem);
            entries = std::move(*rows);
            break;
        }
        case format::text: {
            auto parsed = dm::parse_book_text(*text);
            entries = std::move(parsed.entries);
            break;
        }
    }
    if (!dm::file_exists(book)) {
        std::string_view name = dm::file_name_part(book);
        // The title of a new book is its file name without the extension: "FRIENDS.DMR" has 11
        // characters, less 4 for ".DMR" leaves "FRIENDS".
        std::string title(name.substr(0, name.size() - dm::extension_of(name).size()));
        if (!dm::create_book(book, title)) return dmtool::fail("cannot create " + book + ": " + reason());
    }
    if (!dm::append_entries(book, entries)) {
        // EFBIG marks the entry limit and is tested first, because its system text would not tell
        // the user about the limit.
        if (errno == EFBIG) return dmtool::fail(book + " would hold more than 65536 entries; nothing was imported");
        return dmtool::fail("cannot write " + book + ": " + reason());
    }
    std::printf("%zu entr%s imported into %s\n", entries.size(), entries.size() == 1 ? "y" : "ies",
                dmtool::printable(book).c_str());
    return 0;
}

int export_to(const std::string& book, const std::string& file) {
    std::vector<dm::book_entry> entries;
    std::string error;
    if (!entries_by_name(book, entries, error)) return dmtool::fail(error);
    std::string out;
    switch (format_of(file)) {
        case format::vcard: out = dm::format_vcards(entries); break;
        case format::csv: out = dm::format_csv(entries); break;
        case format::text: out = dm::format_book_text(entries); break;
    }
    if (!dm::write_file_atomic(file, out, 0644)) return dmtool::fail("cannot write " + file + ": " + reason());
    std::printf("%zu entr%s exported to %s\n", entries.size(), entries.size() == 1 ? "y" : "ies",
                dmtool::printable(file).c_str());
    return 0;
}

int print(const std::string& book, bool full) {
    std::vector<dm::book_entry> entries;
    std::string error;
    if (!entries_by_name(book, entries, error)) return dmtool::fail(error);
    // An unreadable header costs only the title; the entries are printed all the same.
    auto header = dm::read_book_header(book);
    std::string title = header ? header->title : std::string();
    std::string text =
        dm::book_print_text(title, entries, full ? dm::book_print_form::full : dm::book_print_form::abbreviated);
    std::fputs(dm::utf8_from_oem(text).c_str(), stdout);
    return 0;
}

int run(const dmtool::args& a) {
    dmtool::prepare_store();
    if (a.size() == 2 && a[0] == "list") return list(book_path(a[1]));
    if (a.size() == 3 && a[0] == "import") return import(book_path(a[1]), a[2]);
    if (a.size() == 3 && a[0] == "export") {
        std::string book = book_path(a[1]);
        // Checked here because book_path also answers paths that do not exist.
        if (!dm::file_exists(book)) return dmtool::fail("no address book " + book);
        return export_to(book, a[2]);
    }
    if ((a.size() == 2 || (a.size() == 3 && a[2] == "--full")) && a[0] == "print") {
        std::string book = book_path(a[1]);
        if (!dm::file_exists(book)) return dmtool::fail("no address book " + book);
        // The condition above lets a third word through only if it is "--full", so the count alone
        // decides the form.
        return print(book, a.size() == 3);
    }
    return dmtool::usage("abook");
}

dmtool::registration reg({"abook", "list BOOK | import BOOK FILE | export BOOK FILE | print BOOK [--full]",
                          "list an address book, import or export it (.vcf vCard, .csv CSV, else text), or "
                          "show the text it prints",
                          run});

}  // namespace
