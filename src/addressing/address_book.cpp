/*
 * Stores a book as two files: a header followed by fixed-size entries, and a name index of
 * fixed-size records. An entry's number is its position in the entries file, and index records
 * refer to entries by that number. A change to an existing book takes the exclusive lock, reads
 * the current state from disk and writes the result, so nothing cached by a caller is written
 * back. read_whole, load_unlocked and write_whole take no lock themselves and rely on their
 * callers for it. Lookups go from the loaded index to an entry number, and from there to
 * read_entry.
 */
#include "addressing/address_book.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "addressing/file_lock.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "startup/identity.h"

namespace dm {
namespace {

// Only the file name part loses its extension, so a dot in a directory name does no harm:
// "/a.b/BOOK.DMR" with ".DM!" gives "/a.b/BOOK.DM!". When find_file locates an existing file for
// that path, its answer is used, so a rewrite goes to the file already there.
std::string with_extension(std::string_view book, std::string_view ext) {
    std::string_view name = file_name_part(book);
    std::string_view stem = name.substr(0, name.size() - extension_of(name).size());
    std::string path = path_join(directory_part(book), std::string(stem) + std::string(ext));
    if (auto found = find_file(path)) return *found;
    return path;
}

// The mode a rewrite keeps: the old file's, else private.
unsigned mode_of(std::string_view path, unsigned fallback = 0600) {
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) == 0) return st.st_mode & 07777;
    return fallback;
}

// Records lie back to back without a header or a count, so the file length alone tells how many
// there are. checked_index and key_order depend on that.
std::string encode_index(const std::vector<index_record>& index) {
    std::string bytes(index.size() * book_index_size, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < index.size(); ++i)
        encode(index[i], std::span<std::uint8_t, book_index_size>(p + i * book_index_size, book_index_size));
    return bytes;
}

// The division drops an incomplete record at the end without notice, so callers test the byte
// count first.
std::vector<index_record> decode_index(std::string_view bytes) {
    std::vector<index_record> out(bytes.size() / book_index_size);
    auto all = as_bytes(bytes);
    for (std::size_t i = 0; i < out.size(); ++i) decode(all.subspan(i * book_index_size, book_index_size), out[i]);
    return out;
}

// The binary searches by name need exactly this order, so both must use book_compare. The sort is
// stable: entries with equal names stay in file order after index_from.
void sort_by_name(std::vector<index_record>& index) {
    std::stable_sort(index.begin(), index.end(), [](const index_record& a, const index_record& b) {
        return book_compare(a.name, b.name) < 0;
    });
}

// Numbers are taken from the positions before sorting. With entries 0, 1 and 2, of which 1 is
// deleted, the records carry 0 and 2. The vector must therefore be the one written to the file,
// deleted entries included.
std::vector<index_record> index_from(const std::vector<book_entry>& entries) {
    std::vector<index_record> index;
    index.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].deleted()) index.push_back(index_of(entries[i], static_cast<std::uint32_t>(i)));
    sort_by_name(index);
    return index;
}

struct whole_book {
    book_header header;
    std::vector<book_entry> entries;
    bool torn = false;  // the file ends inside an entry
};

// Reads the complete entries file into memory. A body of three and a half entries yields three
// entries with torn set, and writing the result back drops the half.
std::optional<whole_book> read_whole(std::string_view path) {
    auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    whole_book b;
    if (!decode(as_bytes(*bytes), b.header)) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::string_view body = std::string_view(*bytes).substr(book_header_size);
    b.entries.resize(body.size() / book_entry_size);
    b.torn = body.size() % book_entry_size != 0;
    for (std::size_t i = 0; i < b.entries.size(); ++i)
        decode(as_bytes(body.substr(i * book_entry_size, book_entry_size)), b.entries[i]);
    return b;
}

// Position in the vector becomes the entry number, so erasing an element renumbers all those after
// it.
std::string encode_whole(const book_header& h, const std::vector<book_entry>& entries) {
    std::string bytes(book_header_size + entries.size() * book_entry_size, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    encode(h, std::span<std::uint8_t, book_header_size>(p, book_header_size));
    for (std::size_t i = 0; i < entries.size(); ++i)
        encode(entries[i], std::span<std::uint8_t, book_entry_size>(p + book_header_size + i * book_entry_size,
                                                                    book_entry_size));
    return bytes;
}

// Both files replaced: the entries first, then an index made from them, so
// a stop between the two leaves an index that load_book rebuilds.
bool write_whole(std::string_view path, const book_header& h, const std::vector<book_entry>& entries) {
    // Checked before either file is touched, so a book that would grow too large stays as it was.
    if (entries.size() > book_max_entries) {
        errno = EFBIG;
        return false;
    }
    std::string index = name_index_path(path);
    // An index that does not exist yet takes the mode of its book: a book with mode 0660 gets an
    // index with 0660, so the users sharing the one can read the other.
    return write_file_atomic(path, encode_whole(h, entries), mode_of(path)) &&
           write_file_atomic(index, encode_index(index_from(entries)), mode_of(index, mode_of(path)));
}

// The name index as stored, checked against an entries file of count
// entries; empty problem when it is sound.
std::optional<std::vector<index_record>> checked_index(std::string_view path, std::size_t count,
                                                       std::string& problem) {
    auto bytes = read_file(name_index_path(path));
    if (!bytes) {
        problem = "its name index is missing";
        return std::nullopt;
    }
    if (bytes->size() % book_index_size != 0) {
        problem = "its name index is cut short";
        return std::nullopt;
    }
    auto index = decode_index(*bytes);
    // Catches an append that stopped before its index was written: four entries against three
    // records.
    if (index.size() != count) {
        problem = "its name index does not match its entries";
        return std::nullopt;
    }
    for (const index_record& r : index)
        if (r.entry_number >= count || (r.flags & entry_deleted)) {
            problem = "its name index names entries it does not hold";
            return std::nullopt;
        }
    // Records in the wrong order are still usable, so they are sorted in memory instead of being
    // refused. Without this the binary searches could miss names that are present. problem is left
    // unchanged.
    for (std::size_t i = 1; i < index.size(); ++i)
        if (book_compare(index[i - 1].name, index[i].name) > 0) {
            sort_by_name(index);
            break;
        }
    return index;
}

// Reads just the header, the file size and the index. The entries are read only when checked_index
// refuses the index, which keeps opening a large book cheap. The caller must hold the lock, so
// that the size and the index belong to the same state.
std::optional<book_view> load_unlocked(std::string_view path) {
    unique_fd fd = open_fd(path, O_RDONLY);
    if (!fd) return std::nullopt;
    std::uint8_t head[book_header_size];
    struct stat st {};
    bool ok = ::fstat(fd.get(), &st) == 0 && ::pread(fd.get(), head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    fd.reset();
    book_view v;
    if (!ok || !decode(std::span<const std::uint8_t>(head, sizeof head), v.header)) {
        errno = EINVAL;
        return std::nullopt;
    }
    // The complete header was read above, so the file is at least that long and the subtraction
    // cannot wrap.
    std::size_t body = static_cast<std::size_t>(st.st_size) - book_header_size;
    v.entry_count = body / book_entry_size;
    std::string problem;
    // Set before the index is checked: it stands when the index fits the whole entries, and a
    // problem with the index replaces it.
    if (body % book_entry_size) problem = "its last entry is cut short";
    if (auto index = checked_index(path, v.entry_count, problem)) {
        v.index = std::move(*index);
    } else {
        auto whole = read_whole(path);
        if (!whole) return std::nullopt;
        v.index = index_from(whole->entries);
        v.entry_count = whole->entries.size();
    }
    v.problem = problem;
    return v;
}

}  // namespace

std::string name_index_path(std::string_view book) { return with_extension(book, ".DM!"); }
std::string key_index_path(std::string_view book) { return with_extension(book, ".DM1"); }

bool create_book(std::string_view path, std::string_view title) {
    if (file_exists(path)) {
        errno = EEXIST;
        return false;
    }
    book_header h;
    h.title = std::string(title.substr(0, book_title_width - 1));
    file_lock lock;
    if (!lock.lock(path, true)) return false;
    return write_whole(path, h, {});
}

// The name is cut at its first dot, then to 8 characters, and put in upper case: "letters.old"
// becomes "LETTERS.DMR". A name that starts with a dot leaves an empty stem and gets a random name
// like an empty one.
std::optional<std::string> create_new_book(std::string_view title, std::string_view file_name) {
    const std::string& home = identity().home_dir;
    std::string stem(file_name.substr(0, file_name.find('.')));
    if (!stem.empty()) {
        stem = ascii_upper(stem.substr(0, 8));
        std::string path = path_join(home, stem + ".DMR");
        // The separator test comes first, so a name such as "a/b" cannot place the book in another
        // directory.
        if (stem.find_first_of("/\\") != std::string::npos || find_file(path) || !create_book(path, title))
            return std::nullopt;
        return path;
    }
    static std::minstd_rand random{std::random_device{}()};
    for (int attempt = 0; attempt < 20; ++attempt) {
        char name[16];
        // The largest number is 31999, or 7CFF, so four digits are enough and the 12 characters
        // fit the buffer.
        std::snprintf(name, sizeof name, "ADDR%04X.DMR", static_cast<unsigned>(random() % 32000));
        std::string path = path_join(home, name);
        if (!find_file(path) && create_book(path, title)) return path;
    }
    return std::nullopt;
}

// Code that already holds the exclusive lock, such as write_entry, calls load_unlocked instead of
// this.
std::optional<book_view> load_book(std::string_view path) {
    file_lock lock;
    if (!lock.lock(path, false)) return std::nullopt;
    return load_unlocked(path);
}

std::optional<book_header> read_book_header(std::string_view path) {
    unique_fd fd = open_fd(path, O_RDONLY);
    if (!fd) return std::nullopt;
    std::uint8_t head[book_header_size];
    bool ok = ::pread(fd.get(), head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    fd.reset();
    book_header h;
    if (!ok || !decode(std::span<const std::uint8_t>(head, sizeof head), h)) return std::nullopt;
    return h;
}

std::optional<std::vector<book_entry>> read_all_entries(std::string_view path) {
    file_lock lock;
    if (!lock.lock(path, false)) return std::nullopt;
    auto whole = read_whole(path);
    if (!whole) return std::nullopt;
    return std::move(whole->entries);
}

std::vector<index_record> key_order(std::string_view path, std::vector<index_record> by_name) {
    std::string key_path = key_index_path(path);
    if (auto bytes = read_file(key_path); bytes && bytes->size() == by_name.size() * book_index_size) {
        // Only a key index naming exactly the entries of the name index is
        // taken: one left behind by an older state of the book is not.
        auto index = decode_index(*bytes);
        std::vector<std::uint32_t> a, b;
        for (const index_record& r : index) a.push_back(r.entry_number);
        for (const index_record& r : by_name) b.push_back(r.entry_number);
        // Both number lists are sorted because the two indexes hold the same entries in different
        // orders: 2, 0, 1 and 1, 2, 0 both become 0, 1, 2. Comparing them unsorted would reject
        // nearly every good key index.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a == b) return index;
    }
    // by_name is a copy owned by this call, so sorting it leaves the caller's index alone. Records
    // with equal keys stay in name order.
    std::stable_sort(by_name.begin(), by_name.end(), [](const index_record& a, const index_record& b) {
        return book_compare(a.key, b.key) < 0;
    });
    return by_name;
}

// Takes no lock and does not look at the deleted flag. A number past the end, or one that falls on
// a torn entry, gives a short read and so false.
bool read_entry(std::string_view path, std::uint32_t number, book_entry& out) {
    unique_fd fd = open_fd(path, O_RDONLY);
    if (!fd) return false;
    std::uint8_t buf[book_entry_size];
    // Widened to off_t before multiplying, so the product is not computed in 32 bits where off_t
    // is wider.
    off_t at = static_cast<off_t>(book_header_size) + static_cast<off_t>(number) * book_entry_size;
    bool ok = ::pread(fd.get(), buf, sizeof buf, at) == static_cast<ssize_t>(sizeof buf);
    fd.reset();
    return ok && decode(std::span<const std::uint8_t>(buf, sizeof buf), out);
}

book_entry stored_form(book_entry e) {
    for (int i = 0; i < entry_field_count; ++i) {
        auto f = static_cast<entry_field>(i);
        std::string& s = field_of(e, f);
        std::size_t width = field_layout(f).width;
        // A field holds at most width - 1 characters: with a width of 10, a text of 12 characters
        // is cut to 9. An embedded zero then ends the text.
        if (s.size() >= width) s.resize(width - 1);
        if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    }
    return e;
}

// Appending writes one entry and a new index, while updating rewrites both files. The entry is
// brought to its stored form first, so that the index record and the name comparison use the text
// that the file will hold.
write_result write_entry(std::string_view path, const book_entry& typed, std::uint32_t& number,
                         const std::string* previous_name) {
    book_entry e = stored_form(typed);
    file_lock lock;
    if (!lock.lock(path, true)) return write_result::failed;
    if (!previous_name) {
        auto view = load_unlocked(path);
        if (!view) return write_result::failed;
        if (view->entry_count >= book_max_entries) {
            errno = EFBIG;
            return write_result::failed;
        }
        // The new number is the count of whole entries. With three entries the new one becomes
        // number 3, directly behind them.
        number = static_cast<std::uint32_t>(view->entry_count);
        std::uint8_t buf[book_entry_size];
        encode(e, std::span<std::uint8_t, book_entry_size>(buf, book_entry_size));
        // Written over a torn last entry, if one was left, and cut there.
        off_t at = static_cast<off_t>(book_header_size) + static_cast<off_t>(number) * book_entry_size;
        unique_fd fd = open_fd(path, O_WRONLY);
        if (!fd) return write_result::failed;
        // The entry is synced to disk before the index is replaced. A stop in between leaves one
        // entry more than the index has records, which load_unlocked notices and repairs in
        // memory.
        bool ok = ::pwrite(fd.get(), buf, sizeof buf, at) == static_cast<ssize_t>(sizeof buf) &&
                  ::ftruncate(fd.get(), at + static_cast<off_t>(sizeof buf)) == 0 && ::fsync(fd.get()) == 0;
        // close stands first so that it runs even after a failed write, and its own failure counts
        // too.
        ok = fd.close() && ok;
        if (!ok) return write_result::failed;
        index_record r = index_of(e, number);
        // upper_bound puts the record behind those with an equal name. The new entry has the
        // highest number, so this is the order that a rebuild by index_from would give.
        auto at_name = std::upper_bound(view->index.begin(), view->index.end(), r,
                                        [](const index_record& a, const index_record& b) {
                                            return book_compare(a.name, b.name) < 0;
                                        });
        view->index.insert(at_name, r);
        std::string index = name_index_path(path);
        if (!write_file_atomic(index, encode_index(view->index), mode_of(index, mode_of(path))))
            return write_result::failed;
        return write_result::name_changed;
    }
    auto whole = read_whole(path);
    if (!whole || number >= whole->entries.size()) return write_result::failed;
    // No lock is held between the caller's reading and this update, so another user may have
    // renumbered the entries meanwhile. The index must still pair this number with the old name,
    // else a different entry would be overwritten.
    auto view = load_unlocked(path);
    if (!view) return write_result::failed;
    bool found = false;
    // Cut like the names in the index, or a long name would never compare equal.
    std::string old_key = previous_name->substr(0, index_name_width - 1);
    auto it = std::lower_bound(view->index.begin(), view->index.end(), old_key,
                               [](const index_record& r, const std::string& n) { return book_compare(r.name, n) < 0; });
    // Several entries can share a name, or the part of it that the index holds, so the whole run
    // of equal names is searched for the number.
    for (; it != view->index.end() && book_compare(it->name, old_key) == 0; ++it)
        if (it->entry_number == number) found = true;
    if (!found) return write_result::failed;
    // Compared before the entry is replaced, and exactly, so a change of case alone also counts as
    // a new name.
    bool renamed = whole->entries[number].name != e.name;
    whole->entries[number] = e;
    if (!write_whole(path, whole->header, whole->entries)) return write_result::failed;
    return renamed ? write_result::name_changed : write_result::same_name;
}

// All entries go in with a single write_whole, so if the total exceeds book_max_entries none is
// added.
bool append_entries(std::string_view path, const std::vector<book_entry>& entries) {
    file_lock lock;
    if (!lock.lock(path, true)) return false;
    auto whole = read_whole(path);
    if (!whole) return false;
    for (const book_entry& e : entries) whole->entries.push_back(stored_form(e));
    return write_whole(path, whole->header, whole->entries);
}

bool delete_entries(std::string_view path, const std::vector<std::uint32_t>& numbers) {
    file_lock lock;
    if (!lock.lock(path, true)) return false;
    auto whole = read_whole(path);
    if (!whole) return false;
    // Entries are marked first and erased together afterwards, because erasing one at a time would
    // shift the numbers still to come. Repeated numbers do no harm and those out of range are
    // ignored.
    for (std::uint32_t n : numbers)
        if (n < whole->entries.size()) whole->entries[n].flags |= entry_deleted;
    // Also removes entries that were marked deleted earlier. Deleting 1 and 3 from entries 0 to 4
    // leaves 0, 2 and 4, now numbered 0, 1 and 2, so numbers a caller kept from before are no
    // longer valid.
    std::erase_if(whole->entries, [](const book_entry& e) { return e.deleted(); });
    return write_whole(path, whole->header, whole->entries);
}

// With no numbers given, only the entries already marked deleted are erased.
bool compact_book(std::string_view path) { return delete_entries(path, {}); }

bool write_book_header(std::string_view path, const book_header& h) {
    file_lock lock;
    if (!lock.lock(path, true)) return false;
    auto whole = read_whole(path);
    if (!whole) return false;
    whole->header = h;
    // The index is not rewritten, since the entries keep their numbers and names.
    return write_file_atomic(path, encode_whole(h, whole->entries), mode_of(path));
}

// by_name must be in name order. Among equal names the first record wins, and an empty name finds
// nothing.
std::optional<std::uint32_t> find_in_index(const std::vector<index_record>& by_name, std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string_view key = name.substr(0, index_name_width - 1);
    // lower_bound gives the first record not below the key, which may be a different name, hence
    // the equality test after it.
    auto it = std::lower_bound(by_name.begin(), by_name.end(), key,
                               [](const index_record& r, std::string_view n) { return book_compare(r.name, n) < 0; });
    if (it == by_name.end() || book_compare(it->name, key) != 0) return std::nullopt;
    return it->entry_number;
}

// The list must be sorted by the field that by_key selects. For "Sm" in Sloan, Smith, Smythe, Snow
// the result is 1 and 3. Without a match both positions are equal, and an empty prefix covers the
// whole list.
std::pair<std::size_t, std::size_t> prefix_range(const std::vector<index_record>& sorted, std::string_view prefix,
                                                 bool by_key) {
    auto field = [by_key](const index_record& r) -> const std::string& { return by_key ? r.key : r.name; };
    auto first = std::lower_bound(sorted.begin(), sorted.end(), prefix, [&](const index_record& r, std::string_view p) {
        return book_compare(field(r), p) < 0;
    });
    // The end of the run of names that begin with prefix: the first one
    // after it whose first prefix.size() characters sort above it.
    auto last = std::upper_bound(first, sorted.end(), prefix, [&](std::string_view p, const index_record& r) {
        return book_compare(p, std::string_view(field(r)).substr(0, p.size())) < 0;
    });
    return {static_cast<std::size_t>(first - sorted.begin()), static_cast<std::size_t>(last - sorted.begin())};
}

bool find_by_name(std::string_view path, std::string_view name, book_entry& out, std::string* title) {
    auto view = load_book(path);
    if (!view) return false;
    auto number = find_in_index(view->index, name);
    if (!number || !read_entry(path, *number, out)) return false;
    if (title) *title = view->header.title.substr(0, 49);
    return true;
}

bool book_writable(std::string_view path) {
    std::string dir = directory_part(path);
    // A bare file name has no directory part, and access fails on an empty path, so the current
    // directory is tested.
    if (dir.empty()) dir = ".";
    return ::access(std::string(path).c_str(), W_OK) == 0 && ::access(dir.c_str(), W_OK) == 0;
}

// Only the first problem is reported, those of the name before the missing address.
int check_entry(const book_entry& e) {
    if (e.name.empty()) return msg_entry_no_name;
    if (e.name.find(',') != std::string::npos) return msg_entry_name_comma;
    if (e.email.empty()) return msg_entry_no_address;
    return 0;
}

}  // namespace dm
