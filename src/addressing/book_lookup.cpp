/*
 * Finds addresses for aliases, keys and partly typed text across the user's and the shared books.
 * Each lookup lists the books anew, leaves out those that fail the trust check, and takes the
 * others from a cache that reloads a book when the stamp of either of its files differs. The
 * cached indexes locate an entry; the entry itself is then fetched with read_entry. The cache, the
 * set of paths warned about and the chooser are statics without a lock, so these functions belong
 * on one thread.
 */
#include "addressing/book_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sys/stat.h>

#include "addressing/address_book.h"
#include "addressing/recent_list.h"
#include "compose/address.h"
#include "compose/editor_commands.h"
#include "platform/fs.h"
#include "platform/library.h"
#include "startup/identity.h"

namespace dm {
namespace {

// One state of a file. The inode is part of it so that a file replaced by another of equal time
// and size still counts as changed.
struct file_stamp {
    long long mtime_ns = -1, size = -1, inode = -1;
    bool operator==(const file_stamp&) const = default;
};

// A file that stat cannot reach gives the all -1 stamp. Two of these are equal, so a missing index
// does not by itself force a reload at each lookup.
file_stamp stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<long long>(st.st_size), static_cast<long long>(st.st_ino)};
}

// A book as lookups use it: its name index, its keys in file order, and
// the stamps of its two files when they were read.
struct cached_book {
    file_stamp entries, index;
    book_view view;
    std::vector<index_record> by_key;      // key order, for completion by key
    std::vector<index_record> file_order;  // entry number order, for key expansion
};

std::map<std::string, cached_book>& cache() {
    static std::map<std::string, cached_book> books;
    return books;
}

// The pointer belongs to the cache. Loading other books leaves it valid, since std::map does not
// move its elements, but dropping this book or calling forget_books ends it.
const cached_book* book_in_memory(const std::string& path) {
    // The stamps are taken before the load. If a file changes in between, the next lookup sees a
    // different stamp and reads again; stamps taken afterwards could pass old contents off as
    // current.
    file_stamp e = stamp_of(path), i = stamp_of(name_index_path(path));
    auto& books = cache();
    auto it = books.find(path);
    if (it != books.end() && it->second.entries == e && it->second.index == i) return &it->second;
    auto view = load_book(path);
    if (!view) {
        // A book that can no longer be loaded must not go on answering from its old copy.
        if (it != books.end()) books.erase(it);
        return nullptr;
    }
    cached_book b{e, i, std::move(*view), {}, {}};
    b.file_order = b.view.index;
    std::sort(b.file_order.begin(), b.file_order.end(),
              [](const index_record& x, const index_record& y) { return x.entry_number < y.entry_number; });
    b.by_key = b.view.index;
    // Stable, so entries with equal keys keep the order they have in the name index.
    std::stable_sort(b.by_key.begin(), b.by_key.end(),
                     [](const index_record& x, const index_record& y) { return book_compare(x.key, y.key) < 0; });
    return &(books[path] = std::move(b));
}

// Books that lookups obey: the user's own or the administrator's, written
// by nobody else; another's is left out with warning 701, once a run.
bool trusted_for_lookup(const std::string& path) {
    static std::set<std::string> warned;
    if (check_trust(path) == trust::trusted) return true;
    // insert reports true just the first time a path is added, which is what holds the warning to
    // one for each book.
    if (warned.insert(path).second) trusted_or_warn(path);
    return false;
}

std::vector<std::string> books_in(const std::string& dir) {
    std::vector<std::string> names;
    for (std::string& n : list_directory(dir))
        if (iequals(extension_of(n), ".DMR")) names.push_back(std::move(n));
    // The extension test above ignores case, but this order goes by bytes, so "B.DMR" comes before
    // "a.dmr".
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(path_join(dir, n));
    return out;
}

// Empty until install_duplicate_chooser fills it; resolve_alias tests for that before calling it.
duplicate_chooser& chooser() {
    static duplicate_chooser c;
    return c;
}

}  // namespace

std::string shared_book_dir() {
    // A variable that is set but empty counts as not set.
    if (const char* v = std::getenv("DMR"); v && *v) return to_slashes(v);
    return program().program_dir;
}

std::vector<std::string> all_books() {
    std::vector<std::string> out;
    const std::string& home = identity().home_dir;
    if (!home.empty()) out = books_in(home);
    std::string shared = shared_book_dir();
    // Without this test, a home directory that is also the shared one would list its books twice.
    if (!shared.empty() && shared != home)
        for (std::string& p : books_in(shared)) out.push_back(std::move(p));
    return out;
}

std::vector<alias_match> alias_matches(std::string_view name) {
    std::vector<alias_match> out;
    if (name.empty()) return out;
    for (const std::string& path : all_books()) {
        if (!trusted_for_lookup(path)) continue;
        const cached_book* b = book_in_memory(path);
        if (!b || b->view.header.exclude_from_aliases) continue;
        // Every entry of that name: a card imported with several addresses
        // is several entries of one name.
        std::string_view key = name.substr(0, index_name_width - 1);
        const auto& index = b->view.index;
        // The search relies on the index being sorted by book_compare. Equal names are then
        // neighbours, and the loop below walks them up to the first different one.
        auto it = std::lower_bound(index.begin(), index.end(), key, [](const index_record& r, std::string_view n) {
            return book_compare(r.name, n) < 0;
        });
        for (; it != index.end() && book_compare(it->name, key) == 0; ++it) {
            book_entry e;
            if (!read_entry(path, it->entry_number, e) || e.email.empty()) continue;
            bool seen = std::any_of(out.begin(), out.end(), [&](const alias_match& m) { return iequals(m.address, e.email); });
            if (!seen) out.push_back({e.email, b->view.header.title.substr(0, 49)});
        }
    }
    return out;
}

void install_duplicate_chooser(duplicate_chooser choose) { chooser() = std::move(choose); }

std::string resolve_alias(std::string_view name, bool first_match) {
    auto matches = alias_matches(name);
    if (matches.empty()) return {};
    if (matches.size() == 1 || first_match || !chooser()) return matches.front().address;
    auto chosen = chooser()(matches);
    // An index outside the list is treated like no choice and gives an empty address.
    if (!chosen || *chosen >= matches.size()) return {};
    return matches[*chosen].address;
}

void install_address_books() {
    install_alias_lookup(resolve_alias);
    set_address_book_service_available(true);
}

bool expand_key(std::string& text) {
    // Both "Ann, bo" and "Ann,bo" give the word "bo": the first is cut after the blank, the
    // second, having no blank, after the comma.
    std::size_t cut = text.rfind(' ');
    if (cut == std::string::npos) cut = text.rfind(',');
    cut = cut == std::string::npos ? 0 : cut + 1;
    // Stored keys have at most 11 characters, so the word is cut to that length. After a trailing
    // blank, cut equals the text's size and the word is empty, which expands nothing.
    std::string word = text.substr(cut, 11);
    if (word.empty()) return false;
    for (const std::string& path : all_books()) {
        if (!trusted_for_lookup(path)) continue;
        const cached_book* b = book_in_memory(path);
        if (!b) continue;
        for (const index_record& r : b->file_order) {
            if (!book_prefix(r.key, word)) continue;
            book_entry e;
            if (!read_entry(path, r.entry_number, e)) continue;
            // With 100 characters kept before the word, an address of 79 fits and one of 80 is
            // refused. The refusal ends the search; later entries and books are not tried.
            if (cut + e.email.size() >= 180) return false;
            text = text.substr(0, cut) + e.email;
            return true;
        }
    }
    return false;
}

std::string completion::text() const { return address.empty() ? name : address; }

// The result is a view into field and lives no longer than the text behind it.
std::string_view completion_word(std::string_view field) {
    std::size_t comma = field.rfind(',');
    std::string_view word = comma == std::string_view::npos ? field : field.substr(comma + 1);
    while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
    return word;
}

std::vector<completion> complete_address(std::string_view prefix, std::size_t limit) {
    std::vector<completion> out;
    if (prefix.empty() || limit == 0) return out;
    // Duplicates are judged by what would go into the field. Books are added first, so a recent
    // address already found in a book is dropped and the book's entry, with name and source,
    // stays.
    auto add = [&](completion c) {
        for (const completion& o : out)
            if (iequals(o.text(), c.text())) return;
        out.push_back(std::move(c));
    };
    // The flag key must fit the order of sorted: false for the name index, true for by_key.
    // Otherwise the range searched would not match the sorting.
    auto by = [&](const std::vector<index_record>& sorted, bool key, const std::string& path, const cached_book& b) {
        auto [first, last] = prefix_range(sorted, prefix, key);
        // The limit counts completions kept, so duplicates and entries without an address do not
        // use it up.
        for (std::size_t i = first; i < last && out.size() < limit; ++i) {
            book_entry e;
            if (read_entry(path, sorted[i].entry_number, e) && !e.email.empty())
                add({e.name, e.email, b.view.header.title});
        }
    };
    for (const std::string& path : all_books()) {
        if (out.size() >= limit) break;
        if (!trusted_for_lookup(path)) continue;
        const cached_book* b = book_in_memory(path);
        if (!b) continue;
        by(b->view.index, false, path, *b);
        by(b->by_key, true, path, *b);
    }
    // Recent addresses fill just the room that the books have left.
    for (const std::string& r : read_recent(recent_addresses_path())) {
        if (out.size() >= limit) break;
        if (book_prefix(r, prefix)) add({r, {}, {}});
    }
    return out;
}

// Also ends the life of the pointers book_in_memory has handed out; the next lookup loads its
// books afresh.
void forget_books() { cache().clear(); }

}  // namespace dm
