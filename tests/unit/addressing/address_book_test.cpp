/*
 * Checks the address book on disk: a .DMR file with a header followed by entries of fixed size,
 * and a .DM! index beside it that refers to the entries by number. The tests make books in the
 * fixture's directories, change them with write_entry or delete_entries, and read them back
 * through load_book, read_entry or find_by_name. The damage test writes raw bytes past those
 * calls, and the last test has two processes change one book together.
 */
#include "addressing/address_book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "addressing/file_lock.h"
#include "book_support.h"
#include "platform/fs.h"
#include "platform/safe_file.h"

namespace dm {
namespace {

using Book = test::Books;

TEST_F(Book, NewBookHasHeaderAndEmptyIndex) {
    std::string path = home.file("ADDR1234.DMR");
    ASSERT_TRUE(create_book(path, "Friends"));
    EXPECT_EQ(read_file(path)->size(), book_header_size);
    // The index has the book's name with "!" as the last character, and without entries it is an
    // empty file.
    EXPECT_EQ(read_file(home.file("ADDR1234.DM!")), "");
    auto v = load_book(path);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->header.title, "Friends");
    EXPECT_TRUE(v->index.empty());
    EXPECT_TRUE(v->problem.empty());
    EXPECT_FALSE(create_book(path, "again"));  // never over an existing book
}

TEST_F(Book, IndexIsInNameOrderWhileEntriesStayInFileOrder) {
    std::string path = book(home, "B.DMR", {entry("Smith", "S", "s@x"), entry("adams", "A", "a@x"), entry("Brown", "B", "b@x")});
    // The order ignores case: compared by bytes, "adams" would come after both capitalised names.
    EXPECT_EQ(index_names(path), (std::vector<std::string>{"adams", "Brown", "Smith"}));
    book_entry e;
    // Entry numbers follow the file and not the index, so 0 is still Smith, the first one written.
    ASSERT_TRUE(read_entry(path, 0, e));
    EXPECT_EQ(e.name, "Smith");
    ASSERT_TRUE(find_by_name(path, "ADAMS", e));
    EXPECT_EQ(e.email, "a@x");
}

TEST_F(Book, UpdateRenamesResortsAndRefusesAnUnknownOldName) {
    std::string path = book(home, "B.DMR", {entry("Adams", "A", "a@x"), entry("Brown", "B", "b@x")});
    // The number of the entry to change. Passing the old name as well makes the call an update;
    // without it, as in the damage test, an entry is added.
    std::uint32_t n = 0;
    std::string old = "Adams";
    EXPECT_EQ(write_entry(path, entry("Zed", "Z", "z@x"), n, &old), write_result::name_changed);
    EXPECT_EQ(index_names(path), (std::vector<std::string>{"Brown", "Zed"}));
    // The assignment yields old itself, so its address is passed with the new value. Only the
    // address differs this time, hence same_name.
    EXPECT_EQ(write_entry(path, entry("Zed", "Z", "z2@x"), n, &(old = "Zed")), write_result::same_name);
    // The index has no "Nobody" for entry 1: nothing changes.
    n = 1;
    EXPECT_EQ(write_entry(path, entry("X", "X", "x@x"), n, &(old = "Nobody")), write_result::failed);
    book_entry e;
    ASSERT_TRUE(read_entry(path, 1, e));
    EXPECT_EQ(e.name, "Brown");
}

TEST_F(Book, DeletingCompactsAndRenumbers) {
    std::string path = book(home, "B.DMR", {entry("A", "A", "a@x"), entry("B", "B", "b@x"), entry("C", "C", "c@x")});
    // B was entry 1. With 0 and 2 gone it moves to the front of the file, and its index record
    // must now say 0.
    ASSERT_TRUE(delete_entries(path, {0, 2}));
    EXPECT_EQ(read_file(path)->size(), book_header_size + book_entry_size);
    auto v = load_book(path);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->index.size(), 1u);
    EXPECT_EQ(v->index[0].entry_number, 0u);
    EXPECT_EQ(v->index[0].name, "B");
    // Deleting the last entry leaves a bare header and an empty index, the same state as a new
    // book.
    ASSERT_TRUE(delete_entries(path, {0}));
    EXPECT_EQ(read_file(path)->size(), book_header_size);
    EXPECT_EQ(read_file(home.file("B.DM!")), "");
}

TEST_F(Book, DamagedBooksOpenWhatIsReadableAndSaySo) {
    std::string path = book(home, "B.DMR", {entry("Bob", "B", "b@x"), entry("Ann", "A", "a@x")});
    std::string whole = *read_file(path);
    std::string index = *read_file(home.file("B.DM!"));
    struct row {
        const char* what;
        std::string entries, index;  // index "-" = no index file
        std::vector<std::string> names;
    } rows[] = {
        {"torn last entry", whole.substr(0, whole.size() - 100), index.substr(0, book_index_size),
         {"Bob"}},
        {"missing index", whole, "-", {"Ann", "Bob"}},
        {"torn index", whole, index.substr(0, 70), {"Ann", "Bob"}},
        {"index naming entries beyond the file", whole.substr(0, book_header_size + book_entry_size), index,
         {"Bob"}},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(write_file_atomic(path, r.entries));
        // Removes the index left by the row before, so that "-" really means there is none.
        std::remove(home.file("B.DM!").c_str());
        if (r.index != "-") {
            ASSERT_TRUE(write_file_atomic(home.file("B.DM!"), r.index));
        }
        auto v = load_book(path);
        ASSERT_TRUE(v) << r.what;
        // A damaged book still opens, but load_book has to report the problem.
        EXPECT_FALSE(v->problem.empty()) << r.what;
        std::vector<std::string> names;
        for (const index_record& i : v->index) names.push_back(i.name);
        EXPECT_EQ(names, r.names) << r.what;
    }
    // The next change writes a sound book: the torn tail is overwritten.
    ASSERT_TRUE(write_file_atomic(path, whole.substr(0, whole.size() - 100)));
    std::uint32_t n = 0;
    ASSERT_EQ(write_entry(path, entry("Cy", "C", "c@x"), n), write_result::name_changed);
    // The torn entry 1 does not count, so Cy takes its number and its place; the book then holds
    // Bob and Cy.
    EXPECT_EQ(n, 1u);
    auto v = load_book(path);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->problem.empty()) << v->problem;
    EXPECT_EQ(v->index.size(), 2u);
    // Too short for a header: nothing to open.
    ASSERT_TRUE(write_file_atomic(path, "short"));
    EXPECT_FALSE(load_book(path));
}

TEST_F(Book, TheLockFileTakesTheBooksPermissions) {
    std::string path = book(shared, "S.DMR", {});
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    ::remove(lock_file_of(path).c_str());
    // With this mask a file created as 0664 would end up as 0644, so the lock file has its full
    // mode only if it is set expressly. The mask belongs to the whole process and is put back
    // right after the write.
    mode_t old = ::umask(022);
    std::uint32_t n = 0;
    EXPECT_EQ(write_entry(path, entry("Ann", "A", "a@x"), n), write_result::name_changed);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(lock_file_of(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);  // group members can lock it too
}

TEST_F(Book, EntryChecksAndStoredLimits) {
    // check_entry gives the number of the message to show, or 0 when the entry is acceptable. An
    // empty key is allowed, as the fourth case shows.
    EXPECT_EQ(check_entry(entry("", "k", "a@x")), msg_entry_no_name);
    EXPECT_EQ(check_entry(entry("Smith, John", "k", "a@x")), msg_entry_name_comma);
    EXPECT_EQ(check_entry(entry("John", "k", "")), msg_entry_no_address);
    EXPECT_EQ(check_entry(entry("John", "", "a@x")), 0);
    book_entry e = stored_form(entry(std::string(50, 'n'), std::string(20, 'k'), "a@x"));
    // Longer text is cut and not refused: 50 characters of name become 39, and 20 of key become
    // 11.
    EXPECT_EQ(e.name.size(), 39u);
    EXPECT_EQ(e.key.size(), 11u);
}

// Two processes add to one shared book at once: each change is a locked
// read-modify-write, so every entry of both survives in both files.
TEST_F(Book, TwoProcessesAddingToOneBookLoseNoEntry) {
    std::string path = shared.file("SHARED.DMR");
    ASSERT_TRUE(create_book(path, "Shared"));
    constexpr int each = 150;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // A failed assertion in the child would not reach the parent's test result, so the
            // child collects its outcome here and reports it as its exit status.
            bool ok = true;
            for (int i = 0; i < each && ok; ++i) {
                std::uint32_t n = 0;
                // The names run from a0 to a149 in one process and from b0 to b149 in the other,
                // so no two are alike.
                std::string name = std::string(1, static_cast<char>('a' + c)) + std::to_string(i);
                ok = write_entry(path, entry(name, name, name + "@x"), n) == write_result::name_changed;
                // Entries 0, 50 and 100 are also rewritten at once, which mixes updates with the
                // additions. Nothing is deleted, so n still names the entry just added.
                if (i % 50 == 0) {
                    std::string old = name;
                    ok = ok && write_entry(path, entry(name, name, name + "@y"), n, &old) != write_result::failed;
                }
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    // Both children must have ended before the book is counted.
    for (pid_t p : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(p, &status, 0), p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto v = load_book(path);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->problem.empty()) << v->problem;
    EXPECT_EQ(v->entry_count, 2u * each);
    EXPECT_EQ(v->index.size(), 2u * each);
    book_entry e;
    ASSERT_TRUE(find_by_name(path, "b50", e));
    // 50 is a multiple of 50, so b50 was one of the rewritten entries and must have kept its
    // second address.
    EXPECT_EQ(e.email, "b50@y");
}

}  // namespace
}  // namespace dm
