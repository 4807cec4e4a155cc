// A folder under a long operation: while compression or a rebuild lets
// events run, whatever the user does to that folder is refused, and the
// operation's own files are left alone; stopping an operation leaves the
// folder as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "platform/operations.h"
#include "store/folder_appender.h"
#include "store/folder_check.h"
#include "store/store_messages.h"
#include "store_fixture.h"

namespace dm {
namespace {

using test::message;

class Operation : public test::store_test {
protected:
    // Three messages, the first deleted; the others carry flags and a
    // colour that only the index holds.
    std::string prepared() {
        std::string f = folder_with("C.DMM", {message("a@x", "one", "1\n"), message("b@x", "two", "22\n"),
                                              message("c@x", "three", "333\n")});
        int n = open_folder(f);
        auto& list = load_folder_list(n);
        list[1].flags |= flag_replied;
        list[2].colour = 5;
        EXPECT_TRUE(save_status(list[1], n));
        EXPECT_TRUE(save_status(list[2], n));
        EXPECT_TRUE(delete_message(list[0], n, false, false, false));
        release_folder(n);
        return f;
    }
    // A folder of n messages (enough for a rebuild to let events run).
    std::string many(int n) {
        std::string f = path_join(home, "BIG.DMM");
        EXPECT_TRUE(create_folder(f, "Big"));
        folder_appender out;
        EXPECT_TRUE(out.open(f));
        for (int i = 0; i < n; ++i) {
            message_summary s;
            s.sender.assign("a@x");
            s.subject.assign("m" + std::to_string(i));
            EXPECT_TRUE(out.append(message("a@x", "m" + std::to_string(i), "body\n"), s));
        }
        EXPECT_TRUE(out.commit());
        return f;
    }
    std::string waiting_new_mail() {
        std::string cnm = path_join(newmail, "WAIT.CNM");
        EXPECT_TRUE(write_new_file(cnm, message("d@x", "four", "4444\n")));
        return cnm;
    }
    int busy_refusals() const {
        int n = 0;
        for (const auto& b : host.boxes) n += b.kind == "error" && b.number == msg_busy_with_folder;
        return n;
    }
};

// What a user may do to the folder while its compression lets events run.
struct meddling {
    const char* what;
    bool refused;  // with error 953
    std::function<void(const std::string& folder)> act;
};

TEST_F(Operation, FolderUnderCompressionIsRefusedAndKeepsItsIndex) {
    const std::vector<meddling> cases = {
        {"open", true, [](const std::string& f) { EXPECT_EQ(open_folder(f), 0); }},
        {"file into", true,
         [](const std::string& f) {
             std::vector<message_summary> list;
             scan_directory(path_join(identity().newmail_dir, "WAIT.CNM"), list, false);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_FALSE(move_message(list[0], new_mail_directory, f));
         }},
        {"retitle", true, [](const std::string& f) { EXPECT_FALSE(retitle_folder(f, {}, "New")); }},
        {"delete", true, [](const std::string& f) { EXPECT_FALSE(delete_folder(f)); }},
        {"rebuild", true, [](const std::string& f) { EXPECT_FALSE(rebuild_index(f)); }},
        {"compress", true, [](const std::string& f) { EXPECT_FALSE(compress_folder(f, true)); }},
        // The folder manager refreshing its line reads the folder.
        {"count", false, [](const std::string& f) { EXPECT_EQ(message_count(f), 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = prepared();
        std::string waiting = waiting_new_mail();
        const int before = busy_refusals();
        int yields = 0;
        host.on_yield = [&] {
            if (yields++ == 0) c.act(f);
        };
        EXPECT_TRUE(compress_folder(f, true));
        host.on_yield = nullptr;
        EXPECT_GT(yields, 0);
        EXPECT_EQ(busy_refusals() - before, c.refused ? 1 : 0);
        EXPECT_FALSE(operations().running());

        ASSERT_TRUE(file_exists(index_path_of(f)));
        EXPECT_EQ(check_folder(f), check_consistent);
        std::vector<message_summary> entries;
        ASSERT_TRUE(read_index(f, entries));
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_TRUE(entries[0].flags & flag_replied);
        EXPECT_EQ(entries[1].colour, 5);
        EXPECT_EQ(texts_of(f), (std::vector<std::string>{message("b@x", "two", "22\n"),
                                                          message("c@x", "three", "333\n")}));
        EXPECT_TRUE(file_exists(waiting)) << "the refused message stays in new mail";
        for (const auto& name : list_directory(home)) EXPECT_EQ(name.find(".compress"), std::string::npos) << name;
        // Once the compression is over the folder is everyone's again.
        int n = open_folder(f);
        EXPECT_NE(n, 0);
        release_folder(n);
        ::unlink(waiting.c_str());
        ::unlink(f.c_str());
        ::unlink(index_path_of(f).c_str());
    }
}

TEST_F(Operation, FolderUnderRebuildIsRefused) {
    std::string f = many(600);
    int yields = 0;
    host.on_yield = [&] {
        if (yields++ == 0) {
            EXPECT_EQ(open_folder(f), 0);
        }
    };
    ASSERT_TRUE(rebuild_index(f));
    host.on_yield = nullptr;
    EXPECT_GT(yields, 0);
    EXPECT_EQ(busy_refusals(), 1);
    EXPECT_EQ(texts_of(f).size(), 600u);
}

// Stopped through the host or by the program's abort request, each
// operation gives up and leaves the folder's files as they were.
TEST_F(Operation, StoppedOperationLeavesTheFolder) {
    for (bool through_host : {true, false}) {
        for (bool compress : {true, false}) {
            SCOPED_TRACE(std::string(compress ? "compress" : "rebuild") + (through_host ? " host" : " request"));
            std::string f = compress ? prepared() : many(600);
            const std::string dmm = file_bytes(f), dmi = file_bytes(index_path_of(f));
            host.on_yield = [&] {
                if (through_host) host.abort_requested = true;
                else operations().request_abort();
            };
            // A rebuild stopped by request runs on several threads, its
            // reader batches ahead.
            const rebuild_tuning tuning = through_host ? rebuild_tuning{} : rebuild_tuning{4, 4096};
            EXPECT_FALSE(compress ? compress_folder(f, true) : rebuild_index(f, tuning));
            host.on_yield = nullptr;
            host.abort_requested = false;
            EXPECT_FALSE(operations().abort_requested()) << "spent once the operation is over";
            EXPECT_TRUE(file_bytes(f) == dmm);
            EXPECT_TRUE(file_bytes(index_path_of(f)) == dmi);
            for (const auto& name : list_directory(home)) EXPECT_EQ(name.find(".compress"), std::string::npos) << name;
            ::unlink(f.c_str());
            ::unlink(index_path_of(f).c_str());
        }
    }
}

TEST(OperationRegistry, NamesTheFoldersInUseAndSpendsTheAbortAtTheEnd) {
    operation_registry r;
    r.request_abort();
    EXPECT_FALSE(r.abort_requested()) << "nothing to stop";
    {
        long_operation outer("/m/WORK.DMM", operation_kind::compress_folder, r);
        EXPECT_TRUE(r.running());
        EXPECT_EQ(r.innermost(), &outer);
        EXPECT_TRUE(r.in_use("/M/work.dmm"));
        EXPECT_FALSE(r.in_use("/m/OTHER.DMM"));
        EXPECT_FALSE(r.in_use(""));
        {
            long_operation inner({}, operation_kind::other, r);
            EXPECT_EQ(r.innermost(), &inner);
            r.request_abort();
            EXPECT_FALSE(inner.keep_going());
        }
        EXPECT_TRUE(r.abort_requested()) << "the outer operation still has to see it";
        EXPECT_FALSE(outer.keep_going());
    }
    EXPECT_FALSE(r.running());
    EXPECT_FALSE(r.abort_requested());
    EXPECT_FALSE(r.in_use("/m/WORK.DMM"));
}

}  // namespace
}  // namespace dm
