/*
 * Checks the doubly linked list through its public nodes: removal, insertion, the maximum, the
 * ways of holding items, and sorting. Most tests change a list and then pass it to items_of, which
 * verifies links, indexes and count on the way, so a comparison of items also checks the
 * structure. Node pointers taken before a change are used after it, since nodes are expected to
 * keep their identity while neighbours come and go.
 */
#include "compose/generic_list.h"

#include <numeric>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace dm {
namespace {

using int_list = generic_list<int>;

// Checks the list's invariants and answers its items in order.
template <class T>
std::vector<T> items_of(const generic_list<T>& l) {
    // Indexes must run from 1 without gaps and each previous pointer must name the node just
    // visited. After the walk, prev is the final node, or null for an empty list, which is what
    // last() has to answer.
    std::vector<T> out;
    std::uint32_t index = 0;
    const typename generic_list<T>::node* prev = nullptr;
    for (auto* n = l.first(); n; n = n->next) {
        EXPECT_EQ(n->index, ++index);
        EXPECT_EQ(n->previous, prev);
        prev = n;
        out.push_back(*n->item);
    }
    EXPECT_EQ(l.last(), prev);
    EXPECT_EQ(l.count(), index);
    return out;
}

TEST(GenericList, RemoveAnswersFollowingOrPreviousNode) {
    int_list l;
    for (int i : {10, 20, 30}) ASSERT_TRUE(l.append(i));
    auto* second = l.first()->next;
    EXPECT_EQ(l.remove(l.last()), second);  // the last of three: the second
    EXPECT_EQ(l.remove(l.first()), second);  // the first: its follower
    EXPECT_EQ(items_of(l), std::vector<int>{20});
    EXPECT_EQ(l.remove(l.first()), nullptr);  // the only node
    EXPECT_EQ(l.first(), nullptr);
    EXPECT_EQ(l.last(), nullptr);
    EXPECT_EQ(l.count(), 0u);
    EXPECT_EQ(l.remove(nullptr), nullptr);
}

TEST(GenericList, InsertBeforeFirstShiftsIndexes) {
    int_list l;
    for (int i : {2, 3, 4}) l.append(i);
    // The mark is put on the node holding 3, at index 2. After the insertion in front that node
    // has index 3 and is still the only selected one, so flags travel with nodes and not with
    // positions.
    l.first()->next->select(true);
    auto* n = l.insert_before(l.first(), 1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(l.first(), n);
    EXPECT_EQ(n->index, 1u);
    EXPECT_EQ(n->flags, 0u);
    EXPECT_EQ(items_of(l), (std::vector<int>{1, 2, 3, 4}));
    // Index 4 holds the item 4; the new node takes that index and the old one moves to 5.
    l.insert_before(l.at(4), 35);
    EXPECT_EQ(items_of(l), (std::vector<int>{1, 2, 3, 35, 4}));
    EXPECT_EQ(l.count_selected(), 1u);
    EXPECT_EQ(*l.at(3)->item, 3);
    EXPECT_TRUE(l.at(3)->selected());
}

TEST(GenericList, MaximumRefusesWithoutChange) {
    int_list l(list_mode::hold_copy, 64);
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(l.append(i));
    EXPECT_FALSE(l.append(64));
    // Insertion obeys the same limit as append, and a refusal leaves the first item 0 in place.
    EXPECT_EQ(l.insert_before(l.first(), -1), nullptr);
    EXPECT_EQ(l.count(), 64u);
    EXPECT_EQ(*l.first()->item, 0);
    l.clear();
    EXPECT_EQ(l.count(), 0u);
    EXPECT_EQ(l.maximum(), 64u);  // clear keeps the set-up
    EXPECT_TRUE(l.append(1));
}

TEST(GenericList, ModesOwnOrBorrowItems) {
    int shared = 5;
    int_list refs(list_mode::hold_reference);
    ASSERT_TRUE(refs.append(shared));
    EXPECT_EQ(refs.first()->item, &shared);  // the caller's object itself
    EXPECT_FALSE(refs.append(6));             // a temporary cannot be kept by reference

    int_list copies(list_mode::hold_copy);
    copies.append(shared);
    shared = 7;
    // The copy was made at append, so the later change of shared to 7 does not reach it.
    EXPECT_EQ(*copies.first()->item, 5);

    generic_list<std::string> lines(list_mode::hold_inline);
    lines.append(std::string("X-Mailer: Dovrel"));
    lines.append(std::string(1000, 'h'));  // each item its own size
    EXPECT_EQ(items_of(lines)[1].size(), 1000u);
}

// The same keys sorted by the exchange sort (250 nodes) and by the array
// sort (251): both give the keys in order; nodes, flags and indexes stay.
TEST(GenericList, SortAcrossTheThresholdGivesTheSameOrder) {
    auto compare = [](const int& a, const int& b) { return a > b ? 1 : (a < b ? -1 : 0); };
    for (std::size_t n : {std::size_t{1}, std::size_t{250}, std::size_t{251}, std::size_t{2000}}) {
        std::vector<int> keys(n);
        std::iota(keys.begin(), keys.end(), 0);
        // The fixed seed gives the same shuffle on each run, so a failure can be repeated.
        std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
        int_list l;
        for (int k : keys) l.append(k);
        auto* first_node = l.first();
        l.first()->select(true);
        ASSERT_TRUE(l.sort(compare)) << n;
        std::vector<int> sorted(n);
        std::iota(sorted.begin(), sorted.end(), 0);
        EXPECT_EQ(items_of(l), sorted) << n;
        // Sorting moves the items between nodes and leaves the nodes where they are: the first
        // node, still selected, now holds 0 whatever it held before.
        EXPECT_EQ(l.first(), first_node);
        EXPECT_TRUE(l.first()->selected());
    }
    int_list by_ref(list_mode::hold_reference);
    int a = 2, b = 1;
    by_ref.append(a);
    by_ref.append(b);
    ASSERT_TRUE(by_ref.sort(compare));
    // Only the pointers change places; a and b keep their values, and the first node now refers to
    // b.
    EXPECT_EQ(by_ref.first()->item, &b);
}

TEST(GenericList, SortRefusesEmptyAndInlineLists) {
    auto compare = [](const std::string& a, const std::string& b) { return a.compare(b); };
    generic_list<std::string> inline_list(list_mode::hold_inline);
    inline_list.append(std::string("b"));
    inline_list.append(std::string("a"));
    // Items held inline cannot be sorted, and the refusal leaves "b" before "a". An empty list is
    // refused as well, so a false answer need not mean that something went wrong.
    EXPECT_FALSE(inline_list.sort(compare));
    EXPECT_EQ(items_of(inline_list), (std::vector<std::string>{"b", "a"}));
    generic_list<std::string> empty;
    EXPECT_FALSE(empty.sort(compare));
}

}  // namespace
}  // namespace dm
