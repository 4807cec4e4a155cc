// What the store tests share: a home and a new-mail directory of their
// own, a recording host, and helpers that deliver and file messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/message_summary.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/message_ops.h"
#include "store/message_stream.h"
#include "store/new_mail.h"
#include "store/store_context.h"
#include "temp_dir.h"

namespace dm::test {

inline std::string message(std::string_view from, std::string_view subject, std::string_view body,
                           std::string_view extra_headers = {}) {
    std::string m = "From: " + std::string(from) + "\nSubject: " + std::string(subject) +
                    "\nDate: Tue, 3 Feb 2026 10:00:00 +0100\n" + std::string(extra_headers) + "\n" +
                    std::string(body);
    return m;
}

class store_test : public ::testing::Test {
protected:
    void SetUp() override {
        home = tmp.file("home");
        newmail = tmp.file("newmail");
        EXPECT_TRUE(make_directories(home));
        EXPECT_TRUE(make_directories(newmail));
        identity().home_dir = home;
        identity().newmail_dir = newmail;
        identity().mhs_flags = 0;
        settings() = settings_record{};
        program().program_dir = program_dir();
        if (!resources().is_open()) open_resources(program_dir(), "");
        inject_write_fault(-1, 0);
    }
    void TearDown() override { inject_write_fault(-1, 0); }

    // The open folders, streams and new-mail counts of this test alone.
    store_scope store;

    // A folder in the home directory holding these messages, filed from
    // new mail one by one (the way mail gets into folders).
    std::string folder_with(std::string_view name, const std::vector<std::string>& messages) {
        std::string path = path_join(home, name);
        if (!file_exists(path)) {
            EXPECT_TRUE(create_folder(path, "Test folder"));
        }
        for (const auto& m : messages) {
            std::string cnm = path_join(newmail, unique_name() + ".CNM");
            EXPECT_TRUE(write_new_file(cnm, m));
            std::vector<message_summary> list;
            scan_directory(path_join(newmail, std::string(file_name_part(cnm))), list, false);
            EXPECT_EQ(list.size(), 1u);
            if (!list.empty()) {
                EXPECT_TRUE(move_message(list[0], new_mail_directory, path));
            }
        }
        return path;
    }

    // The stored texts of a folder's entries that are not deleted.
    std::vector<std::string> texts_of(std::string_view path) {
        std::vector<std::string> out;
        int f = open_folder(path);
        EXPECT_NE(f, 0) << path;
        if (!f) return out;
        for (const auto& s : load_folder_list(f)) {
            auto t = message_text(s, f);
            out.push_back(t ? *t : std::string("<unreadable>"));
        }
        release_folder(f);
        return out;
    }

    std::string file_bytes(std::string_view path) {
        auto b = read_file(path);
        return b ? *b : std::string();
    }

    temp_dir tmp;
    std::string home, newmail;
    recording_host host;
};

}  // namespace dm::test
