// The order of folder lines.
#include "store/folder_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace dm {
namespace {

message_summary entry(const char* id, const char* sender, const char* subject, std::int32_t date,
                      std::uint32_t flags = flag_read, std::uint8_t colour = 0) {
    message_summary s;
    s.file_name.assign(id);
    s.sender.assign(sender);
    s.subject.assign(subject);
    s.date_value = date;
    s.flags = flags;
    s.colour = colour;
    return s;
}

std::vector<std::string> ids(const std::vector<message_summary>& l) {
    std::vector<std::string> out;
    for (const auto& s : l) out.emplace_back(s.file_name.view());
    return out;
}

// One folder's worth of lines that tells the orders apart.
std::vector<message_summary> sample() {
    return {
        entry("A", "bob", "Lunch", 300),
        entry("B", "Ann", "Re: lunch", 400),
        entry("C", "carl", "Budget", 100, flag_read | flag_urgent),
        entry("D", "ann", "re:  Budget", 200, 0, 3),
        entry("", "zed", "terminator", 999),  // no file name: last
        entry("E", "Bob", "Agenda", 400, flag_read, 9),
    };
}

TEST(FolderSort, OrdersAsTheirComparisonSays) {
    struct order_case {
        const char* what;
        int order;
        bool unread_first;
        std::vector<std::string> expected;
    };
    // Urgent C leads every order; the entry without a name ends it.
    const order_case cases[] = {
        {"date: newest first, then sender", 0, false, {"C", "B", "E", "A", "D", ""}},
        {"reverse date", 1, false, {"C", "D", "A", "B", "E", ""}},
        {"subject, then older first", 2, false, {"C", "E", "D", "A", "B", ""}},
        {"sender, then newest first", 3, false, {"C", "B", "D", "E", "A", ""}},
        {"subject, then newest first", 4, false, {"C", "E", "D", "B", "A", ""}},
        {"colour: highest first, then older", 5, false, {"C", "E", "D", "A", "B", ""}},
        {"unread before read, by date", 0, true, {"D", "C", "B", "E", "A", ""}},
    };
    for (const auto& c : cases) {
        auto list = sample();
        sort_summaries(list, c.order, c.unread_first);
        EXPECT_EQ(ids(list), c.expected) << c.what;
    }
}

TEST(FolderSort, ReversedRunsBackwardsInsideUrgentAndUnreadGroups) {
    // Sender order reversed: urgent C still leads, the terminator still
    // ends, and with unread first the unread D stays ahead of the read.
    auto list = sample();
    sort_summaries(list, sort_sender, false);
    reverse_sorted(list, false);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"C", "A", "E", "D", "B", ""}));
    list = sample();
    sort_summaries(list, sort_sender, true);
    reverse_sorted(list, true);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"D", "C", "A", "E", "B", ""}));
}

TEST(FolderSort, ReSubjectsSortWithTheirOriginal) {
    EXPECT_EQ(subject_for_sorting("  Re:  Budget"), std::string_view("Budget"));
    EXPECT_EQ(subject_for_sorting("RE:Budget"), std::string_view("Budget"));
    EXPECT_EQ(subject_for_sorting("Re: Re: x"), std::string_view("Re: x")) << "one prefix only";
    EXPECT_EQ(subject_for_sorting("Ready"), std::string_view("Ready"));
    auto a = entry("1", "x", "Re: Lunch", 5), b = entry("2", "x", "lunch", 5);
    EXPECT_EQ(compare_summaries(a, b, sort_subject_date, false), 0);
}

// The sort is stable and agrees with the comparison for every order,
// over lines that share senders, subjects and dates: dates of a few
// values, no dates at all, and dates that seldom tie (tied lines are put
// in order in two ways, for many ties and for few).
TEST(FolderSort, SortAgreesWithTheComparisonAndIsStable) {
    for (std::uint32_t dates : {20u, 1u, 20000u}) {
        std::mt19937 rng(7);
        // Case is folded eight characters at a time: the neighbours of the
        // letters ('@', '[', '`', '{') are no letters.
        const char* senders[] = {"ann", "Ann", "bob", "\xc9mile", "\xe9mile", "", "`z{ sender", "@Z[ sender"};
        // Long subjects that agree in their first 31 characters, in either
        // case, are told apart by the rest.
        const char* subjects[] = {"Re: x", "x", "X", "  re:x", "y", "",
                                  "The quarterly budget meeting: pt A", "the quarterly budget meeting: pt a",
                                  "Re: The quarterly budget meeting: pt B"};
        std::vector<message_summary> list;
        for (int i = 0; i < 3000; ++i) {
            auto s = entry(std::to_string(i).c_str(), senders[rng() % 8], subjects[rng() % 9],
                           static_cast<std::int32_t>(rng() % dates),
                           (rng() % 2 ? flag_read : 0) | (rng() % 7 == 0 ? flag_urgent : 0),
                           static_cast<std::uint8_t>(rng() % 16));
            if (i % 500 == 0) s.file_name.clear();
            list.push_back(s);
        }
        for (int order = 0; order < sort_order_count; ++order)
            for (bool unread : {false, true}) {
                auto sorted = list;
                sort_summaries(sorted, order, unread);
                for (std::size_t i = 1; i < sorted.size(); ++i) {
                    int c = compare_summaries(sorted[i - 1], sorted[i], order, unread);
                    ASSERT_LE(c, 0) << "order " << order << " at " << i << " dates " << dates;
                    if (c == 0 && !sorted[i].file_name.empty() && !sorted[i - 1].file_name.empty()) {
                        ASSERT_LT(std::stoi(std::string(sorted[i - 1].file_name.view())),
                                  std::stoi(std::string(sorted[i].file_name.view())))
                            << "order " << order << " at " << i << " dates " << dates;
                    }
                }
            }
    }
}

// The sort gives exactly the order of a plain stable sort by the
// comparison, over folders made to reach each of its ways: texts that
// differ only in case (in ASCII and in the upper half of the ANSI set),
// empty texts, texts that fill their field (without a terminating NUL,
// as a record read from an index may hold them), texts that agree in
// their first 31 characters; no dates, one sender, and texts all
// distinct with dates over the whole range (more distinct texts than the
// hash table takes, and keys wider than 64 bits).
TEST(FolderSort, FastSortGivesTheReferenceOrder) {
    const char* senders[] = {"ann", "Ann", "ANN", "", "\x9a\xe9l\xff", "\x8a\xc9L\x9f", "\xf7x", "\xd7x",
                             "Sender With A Name Of 29 Char", "sender with a name of 29 char"};
    const char* subjects[] = {"", "Re:", "re: ", "  Budget", "RE:budget", "Re: Re: budget", "\xe0 la carte",
                              "\xc0 LA CARTE", "The quarterly budget meeting: p", "the quarterly budget meeting: pA",
                              "The quarterly budget meeting: pb", "Thirty-five characters fill it: abc"};
    struct folder_case {
        const char* what;
        int count;
        bool distinct_texts, no_dates, one_sender;
        std::uint32_t date_values;
    };
    const folder_case cases[] = {
        {"tricky texts, few dates", 4000, false, false, false, 5},
        {"tricky texts, no dates", 4000, false, true, false, 1},
        {"one sender", 4000, false, false, true, 1000},
        {"all texts distinct, dates over the whole range", 20000, true, false, false, 0},
    };
    for (const auto& c : cases) {
        std::mt19937 rng(11);
        std::vector<message_summary> list;
        for (int i = 0; i < c.count; ++i) {
            std::string sender = c.one_sender ? "Ann" : senders[rng() % 10];
            std::string subject = subjects[rng() % 12];
            if (c.distinct_texts) {
                sender = (rng() % 2 ? "s" : "S") + std::to_string(rng());
                subject = (rng() % 2 ? "Re: t" : "T") + std::to_string(rng());
            }
            std::int32_t date = 0;
            if (!c.no_dates)
                date = c.date_values ? static_cast<std::int32_t>(rng() % c.date_values)
                                     : static_cast<std::int32_t>(rng());
            auto s = entry(std::to_string(i).c_str(), sender.c_str(), subject.c_str(), date,
                           (rng() % 3 ? flag_read : 0) | (rng() % 9 == 0 ? flag_urgent : 0),
                           static_cast<std::uint8_t>(rng() % 4));
            if (rng() % 97 == 0) s.file_name.clear();
            if (rng() % 13 == 0) std::memset(s.sender.bytes, rng() % 2 ? 'q' : 'Q', sizeof s.sender.bytes);
            if (rng() % 13 == 0) std::memset(s.subject.bytes, rng() % 2 ? 'r' : 'R', sizeof s.subject.bytes);
            list.push_back(s);
        }
        for (int order = 0; order < sort_order_count; ++order)
            for (bool unread : {false, true}) {
                auto expected = list;
                std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
                    return compare_summaries(a, b, order, unread) < 0;
                });
                auto sorted = list;
                sort_summaries(sorted, order, unread);
                EXPECT_EQ(ids(sorted), ids(expected)) << c.what << ", order " << order << ", unread first " << unread;
            }
    }
}

}  // namespace
}  // namespace dm
