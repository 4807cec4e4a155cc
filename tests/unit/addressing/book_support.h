// A home mailbox directory and a shared directory for address book tests.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "addressing/address_book.h"
#include "addressing/book_lookup.h"
#include "startup/identity.h"
#include "temp_dir.h"

namespace dm::test {

// Gives each test its own home and shared directories and points the process-wide identity and
// program settings at them.
class Books : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("DMR");
        ::unsetenv("DML");
        // The directories are set before forget_books(), so that books are next looked for in the
        // new places and nothing remembered from an earlier test is used.
        identity().home_dir = home.path();
        program().program_dir = shared.path();
        forget_books();
    }
    void TearDown() override { forget_books(); }

    static book_entry entry(std::string name, std::string key, std::string email) {
        book_entry e;
        e.name = std::move(name);
        e.key = std::move(key);
        e.email = std::move(email);
        return e;
    }
    // A book with these entries, added one by one.
    std::string book(const temp_dir& dir, const std::string& file, std::initializer_list<book_entry> entries) {
        std::string path = dir.file(file);
        // EXPECT is used because a failing ASSERT returns no value, which this function must do.
        // The file name doubles as the title of the book.
        EXPECT_TRUE(create_book(path, file));
        for (const book_entry& e : entries) {
            // Starting from 0 for each entry makes every write add a record instead of replacing
            // the previous one.
            std::uint32_t n = 0;
            EXPECT_EQ(write_entry(path, e, n), write_result::name_changed);
        }
        return path;
    }
    // The names come in index order; a book that cannot be loaded gives an empty list.
    std::vector<std::string> index_names(const std::string& path) {
        std::vector<std::string> names;
        auto v = load_book(path);
        if (v)
            for (const index_record& r : v->index) names.push_back(r.name);
        return names;
    }

    temp_dir home, shared;
};

}  // namespace dm::test
