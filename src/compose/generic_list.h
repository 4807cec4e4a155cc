// The program's list: a doubly linked list of records held in memory
// (recipients of a send, attachments of a message, extra header lines,
// glossary entries, rules, book entries ...). Each node carries a
// selection bit and its 1-based position, which list windows use directly.
//
// Three ways of holding items (the list's mode):
//   hold_reference (0)  the node keeps the caller's pointer; the list never
//                       frees the item
//   hold_copy (1)       the node keeps a pointer to its own copy, freed with
//                       the node
//   hold_inline (2)     the item lives inside the node itself; such a list
//                       cannot be sorted
//
// A maximum other than 0 limits the number of nodes: a further insertion
// fails and changes nothing. Insertions and removals keep every index
// equal to the node's position (1..count). Failures are answered, never
// reported: callers decide what to tell the user.
//
// The item size and list_add/list_insert of the program's C form are the
// item type here: append() is list_append and list_add, insert_before()
// is list_insert_before and list_insert.
//
// The operations answer as the program's list always has: append/add give
// true or false, insert_before/insert the new node or nullptr, remove the
// node that followed (or the one before it when the last was removed, or
// nullptr), sort true on success.
//
// Failures: returned; the caller reports them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace dm {

enum class list_mode : std::uint32_t { hold_reference = 0, hold_copy = 1, hold_inline = 2 };

constexpr std::uint32_t node_selected = 0x1;

// The sort switches from the exchange sort to sorting an array of item
// pointers for lists of this many nodes or more, and back to the exchange
// sort from list_sort_exchange_again nodes on.
constexpr std::size_t list_sort_array_from = 251;
constexpr std::size_t list_sort_exchange_again = 16000;

template <class T>
class generic_list {
public:
    struct node {
        std::uint32_t flags = 0;  // node_selected
        std::uint32_t index = 0;  // position, counted from 1
        node* next = nullptr;
        node* previous = nullptr;
        T* item = nullptr;

        bool selected() const { return (flags & node_selected) != 0; }
        void select(bool on) { flags = on ? (flags | node_selected) : (flags & ~node_selected); }

    private:
        friend class generic_list;
        std::unique_ptr<T> copy_;   // hold_copy
        std::optional<T> inline_;   // hold_inline
    };

    // compare(a, b) answers a value above 0 when a belongs after b.
    using comparison = std::function<int(const T& a, const T& b)>;

    explicit generic_list(list_mode mode = list_mode::hold_copy, std::uint32_t maximum = 0)
        : mode_(mode), maximum_(maximum) {}
    ~generic_list() { clear(); }
    generic_list(const generic_list&) = delete;
    generic_list& operator=(const generic_list&) = delete;
    generic_list(generic_list&& o) noexcept { take(o); }
    generic_list& operator=(generic_list&& o) noexcept {
        if (this != &o) {
            clear();
            take(o);
        }
        return *this;
    }

    // Sets the list up empty with a new mode and maximum.
    void init(list_mode mode, std::uint32_t maximum) {
        clear();
        mode_ = mode;
        maximum_ = maximum;
    }
    // Frees every node (and item copy); mode and maximum stay.
    void clear() {
        for (node* n = first_; n;) {
            node* next = n->next;
            delete n;
            n = next;
        }
        first_ = last_ = nullptr;
        count_ = 0;
    }

    node* first() const { return first_; }
    node* last() const { return last_; }
    std::uint32_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::uint32_t maximum() const { return maximum_; }
    list_mode mode() const { return mode_; }
    // The node at a 1-based position, or nullptr.
    node* at(std::uint32_t index) const {
        for (node* n = first_; n; n = n->next)
            if (n->index == index) return n;
        return nullptr;
    }

    // Appends an item (in hold_reference mode the item itself is kept).
    bool append(T& item) { return append_node(make_node(item)); }
    bool append(const T& item) { return append_node(make_node(item)); }
    bool append(T&& item) { return append_node(make_node(std::move(item))); }

    // Inserts before n (at the end when n is nullptr); the new node takes
    // n's index and every later index grows by one.
    node* insert_before(node* n, T& item) { return insert_node(n, make_node(item)); }
    node* insert_before(node* n, const T& item) { return insert_node(n, make_node(item)); }
    node* insert_before(node* n, T&& item) { return insert_node(n, make_node(std::move(item))); }

    node* remove(node* n) {
        if (!n || count_ == 0) return nullptr;
        node* answer = n->next ? n->next : n->previous;
        (n->previous ? n->previous->next : first_) = n->next;
        (n->next ? n->next->previous : last_) = n->previous;
        delete n;
        --count_;
        renumber();
        return answer;
    }

    // Sets every index from 1 and the count from the nodes.
    void renumber() { renumber_from(first_, 1); }

    // Sorts by moving items between nodes; nodes, flags and indexes stay.
    bool sort(const comparison& compare) {
        if (mode_ == list_mode::hold_inline || count_ == 0) return false;
        if (count_ < list_sort_array_from || count_ >= list_sort_exchange_again) {
            for (node* a = first_; a; a = a->next)
                for (node* b = a->next; b; b = b->next)
                    if (compare(*a->item, *b->item) > 0) exchange(a, b);
            return true;
        }
        try {
            struct slot {
                T* item;
                std::unique_ptr<T> copy;
            };
            std::vector<slot> items;
            items.reserve(count_);
            for (node* n = first_; n; n = n->next) items.push_back({n->item, std::move(n->copy_)});
            std::stable_sort(items.begin(), items.end(), [&](const slot& a, const slot& b) {
                return compare(*a.item, *b.item) < 0;
            });
            std::size_t i = 0;
            for (node* n = first_; n; n = n->next, ++i) {
                n->item = items[i].item;
                n->copy_ = std::move(items[i].copy);
            }
            return true;
        } catch (const std::bad_alloc&) {
            return false;  // reserve() failed before any item moved
        }
    }

    // The number of selected nodes.
    std::uint32_t count_selected() const {
        std::uint32_t c = 0;
        for (node* n = first_; n; n = n->next) c += n->selected() ? 1 : 0;
        return c;
    }

    // Iteration over items, in list order.
    template <class F>
    void for_each(F f) const {
        for (node* n = first_; n; n = n->next) f(*n->item);
    }

private:
    template <class U>
    node* make_node(U&& item) {
        if (maximum_ != 0 && count_ >= maximum_) return nullptr;
        try {
            auto n = std::make_unique<node>();
            switch (mode_) {
                case list_mode::hold_reference:
                    if constexpr (std::is_lvalue_reference_v<U> && !std::is_const_v<std::remove_reference_t<U>>) {
                        n->item = &item;
                    } else {
                        return nullptr;  // a reference list keeps only the caller's own objects
                    }
                    break;
                case list_mode::hold_copy:
                    n->copy_ = std::make_unique<T>(std::forward<U>(item));
                    n->item = n->copy_.get();
                    break;
                case list_mode::hold_inline:
                    n->inline_.emplace(std::forward<U>(item));
                    n->item = &*n->inline_;
                    break;
            }
            return n.release();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    bool append_node(node* n) {
        if (!n) return false;
        n->previous = last_;
        (last_ ? last_->next : first_) = n;
        last_ = n;
        n->index = ++count_;
        return true;
    }

    node* insert_node(node* before, node* n) {
        if (!n) return nullptr;
        if (!before) {
            append_node(n);
            return n;
        }
        std::uint32_t index = before->index;
        n->next = before;
        n->previous = before->previous;
        (before->previous ? before->previous->next : first_) = n;
        before->previous = n;
        ++count_;
        renumber_from(n, index);
        return n;
    }

    void renumber_from(node* n, std::uint32_t index) {
        for (; n; n = n->next) n->index = index++;
        if (n == nullptr) {
            std::uint32_t c = 0;
            for (node* m = first_; m; m = m->next) ++c;
            count_ = c;
        }
    }

    static void exchange(node* a, node* b) {
        std::swap(a->item, b->item);
        std::swap(a->copy_, b->copy_);
    }

    void take(generic_list& o) {
        first_ = o.first_;
        last_ = o.last_;
        count_ = o.count_;
        mode_ = o.mode_;
        maximum_ = o.maximum_;
        o.first_ = o.last_ = nullptr;
        o.count_ = 0;
    }

    node* first_ = nullptr;
    node* last_ = nullptr;
    std::uint32_t count_ = 0;
    list_mode mode_ = list_mode::hold_copy;
    std::uint32_t maximum_ = 0;
};

}  // namespace dm
