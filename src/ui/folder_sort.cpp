/*
 * Orders the messages of a folder list by rank first and then by date, sender, subject or colour.
 * The order and the unread-first switch are both read from one folder display value.
 * compare_summaries compares two entries directly, while sort_summaries builds a compact key for
 * each entry, sorts the keys and then rebuilds the list from their positions. Both ways use the
 * same ranks, the same upper-case table and the same tie rules, so a change to an order must be
 * made in compare_summaries and in compare_keys.
 */
#include "ui/folder_sort.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dm::ui {
namespace {

// Upper case in the ANSI set (Windows-1252): ASCII letters, the accented
// small letters 0xE0-0xFE (not the division sign 0xF7), and the four
// letters whose capitals lie in 0x80-0x9F.
constexpr std::array<unsigned char, 256> make_upper() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) t[c] = static_cast<unsigned char>(c - 32);
    // These four do not follow the distance of 32 between small and capital letters, so they are
    // set one by one.
    t[0x9A] = 0x8A;
    t[0x9C] = 0x8C;
    t[0x9E] = 0x8E;
    t[0xFF] = 0x9F;
    return t;
}
constexpr std::array<unsigned char, 256> upper = make_upper();

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Compares through the table as unsigned values, so accented letters sort after ASCII. When one
// text is the start of the other, the shorter comes first.
int compare_nocase(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int x = upper[static_cast<unsigned char>(a[i])], y = upper[static_cast<unsigned char>(b[i])];
        if (x != y) return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Negative when a is the newer, so that it sorts to the front; callers negate the result for
// oldest first.
int newer_first(const message_summary& a, const message_summary& b) {
    return a.date_value > b.date_value ? -1 : a.date_value < b.date_value ? 1 : 0;
}

// The sort key of one entry: what the comparison looks at, with the texts
// upper-cased once, so that a sort of a long list compares bytes only.
struct sort_key {
    std::uint32_t position;
    std::int32_t date;
    std::uint8_t rank;  // 0 first ... : file name, unread, urgent
    std::uint8_t colour;
    std::uint8_t sender_length;
    std::uint8_t subject_length;
    char sender[30];
    char subject[36];
};

// Stores at most width bytes, upper-cased, with no closing zero: length alone says how much of out
// is valid. Text beyond the width plays no part in the key comparison.
void fill_text(char* out, std::uint8_t& length, std::string_view text, std::size_t width) {
    std::size_t n = std::min(text.size(), width);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(upper[static_cast<unsigned char>(text[i])]);
    length = static_cast<std::uint8_t>(n);
}

// memcmp compares unsigned bytes, which gives the same order as compare_nocase since the keys are
// already upper-cased.
int compare_text(const char* a, std::size_t an, const char* b, std::size_t bn) {
    int c = std::memcmp(a, b, std::min(an, bn));
    if (c != 0) return c;
    return an < bn ? -1 : an > bn ? 1 : 0;
}

int compare_keys(const sort_key& a, const sort_key& b, int order) {
    // Rank outweighs every order: even with the oldest first, an urgent message stays ahead of
    // others that are alike in the remaining rank bits.
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    auto newer = [&] { return a.date > b.date ? -1 : a.date < b.date ? 1 : 0; };
    auto sender = [&] { return compare_text(a.sender, a.sender_length, b.sender, b.sender_length); };
    auto subject = [&] { return compare_text(a.subject, a.subject_length, b.subject, b.subject_length); };
    int c = 0;
    switch (order) {
        case sort_date:
            if ((c = newer()) != 0) return c;
            return sender();
        case sort_reverse_date:
            return -newer();
        case sort_subject_reverse_date:
            if ((c = subject()) != 0) return c;
            return -newer();
        case sort_sender:
            if ((c = sender()) != 0) return c;
            return newer();
        case sort_subject_date:
            if ((c = subject()) != 0) return c;
            if ((c = newer()) != 0) return c;
            return sender();
        case sort_colour:
            // The higher colour number comes first, so messages of colour 0 end up last; within a
            // colour the oldest leads.
            if (a.colour != b.colour) return a.colour > b.colour ? -1 : 1;
            return -newer();
    }
    return 0;
}

// Lower ranks sort first, and the bits are weighted: a missing file name (4) outweighs read (2),
// which outweighs not urgent (1). With unread_first, an unread message that is not urgent gets 1
// and a read urgent one 2, so the unread one leads; without it they get 1 and 0, and the urgent
// one leads.
std::uint8_t rank_of(const message_summary& s, bool unread_first) {
    std::uint8_t r = 0;
    if (s.file_name.empty()) r |= 4;
    if (unread_first && (s.flags & flag_read)) r |= 2;
    if (!(s.flags & flag_urgent)) r |= 1;
    return r;
}

}  // namespace

int sort_order_of(std::int32_t folder_display) {
    // Only the low byte holds the order, so it cannot be negative here; an unknown number falls
    // back to sorting by date.
    int order = folder_display & 0xFF;
    return order < sort_order_count ? order : sort_date;
}

bool unread_first_of(std::int32_t folder_display) { return (folder_display & sort_unread_first) != 0; }

// Drops leading blanks and one "Re:" in either case, so a reply sorts beside its original: " re:
// Lunch" gives "Lunch". A second "Re:" stays. The result points into the caller's text and must
// not outlive it.
std::string_view subject_for_sorting(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    if (s.size() >= 3 && upper[static_cast<unsigned char>(s[0])] == 'R' &&
        upper[static_cast<unsigned char>(s[1])] == 'E' && s[2] == ':') {
        s.remove_prefix(3);
        while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    }
    return s;
}

int compare_summaries(const message_summary& a, const message_summary& b, int order, bool unread_first) {
    std::uint8_t ra = rank_of(a, unread_first), rb = rank_of(b, unread_first);
    if (ra != rb) return ra < rb ? -1 : 1;
    auto sender = [&] { return compare_nocase(a.sender.view(), b.sender.view()); };
    auto subject = [&] {
        return compare_nocase(subject_for_sorting(a.subject.view()), subject_for_sorting(b.subject.view()));
    };
    int c = 0;
    switch (order) {
        case sort_date:
            if ((c = newer_first(a, b)) != 0) return c;
            return sender();
        case sort_reverse_date:
            return -newer_first(a, b);
        case sort_subject_reverse_date:
            if ((c = subject()) != 0) return c;
            return -newer_first(a, b);
        case sort_sender:
            if ((c = sender()) != 0) return c;
            return newer_first(a, b);
        case sort_subject_date:
            if ((c = subject()) != 0) return c;
            if ((c = newer_first(a, b)) != 0) return c;
            return sender();
        case sort_colour:
            if (a.colour != b.colour) return a.colour > b.colour ? -1 : 1;
            return -newer_first(a, b);
    }
    // An unknown order leaves entries of equal rank equal.
    return 0;
}

void sort_summaries(std::vector<message_summary>& list, int order, bool unread_first) {
    if (order < 0 || order >= sort_order_count) order = sort_date;
    std::vector<sort_key> keys(list.size());
    // These two orders never look at the texts, so filling them in would be wasted work; the
    // lengths stay 0.
    const bool texts = order != sort_reverse_date && order != sort_colour;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const message_summary& s = list[i];
        sort_key& k = keys[i];
        k.position = static_cast<std::uint32_t>(i);
        k.date = s.date_value;
        k.rank = rank_of(s, unread_first);
        k.colour = s.colour;
        k.sender_length = k.subject_length = 0;
        if (texts) {
            fill_text(k.sender, k.sender_length, s.sender.view(), sizeof k.sender);
            fill_text(k.subject, k.subject_length, subject_for_sorting(s.subject.view()), sizeof k.subject);
        }
    }
    // Stable, so messages that compare equal keep the order they had in the list.
    std::stable_sort(keys.begin(), keys.end(),
                     [order](const sort_key& a, const sort_key& b) { return compare_keys(a, b, order) < 0; });
    std::vector<message_summary> sorted;
    sorted.reserve(list.size());
    // The keys still hold the old positions, so the list must stay untouched until all entries are
    // copied; only then are the two swapped.
    for (const auto& k : keys) sorted.push_back(list[k.position]);
    list.swap(sorted);
}

}  // namespace dm::ui
