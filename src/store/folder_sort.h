// The order of a folder window's lines. Settings field 6 holds the order
// in its low byte (0-5) and bit 0x100 "Sort unread before read".
//
// Two summaries compare as follows:
//   1. an entry without a file name (a list's terminating entry) comes last;
//   2. with unread-before-read, an unread entry comes before a read one;
//   3. an urgent entry comes before one that is not;
//   4. by the order: 0 date: newer first, then sender; 1 reverse date:
//      older first; 2 subject, then older first; 3 sender, then newer
//      first; 4 subject, then newer first, then sender; 5 colour: higher
//      first, then older first.
// Senders and subjects are compared ignoring case; a subject's leading
// blanks, one "Re:" (any case) and the blanks after it are skipped.
//
// Entries that compare equal keep their order (a stable sort). The sort
// does not compare pairs in turn: each line's key is made of numbers (its
// rank, the date or colour, and for a text its place among the list's
// distinct texts, found through a hash table) packed into one integer
// above the line's position and sorted by its bytes in time linear in the
// length of the list. In the orders that end with the sender, the
// sender's place joins the key when many lines tie, and a few runs of
// tied lines are put in order by their senders: a folder whose messages
// have no date, or one sender, sorts as fast as any other.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "parse/message_summary.h"

namespace dm {

enum sort_order : int {
    sort_date = 0,
    sort_reverse_date = 1,
    sort_subject_reverse_date = 2,
    sort_sender = 3,
    sort_subject_date = 4,
    sort_colour = 5,
};
constexpr int sort_order_count = 6;
constexpr std::int32_t sort_unread_first = 0x100;  // settings field 6

// The order and the unread-first bit of a field 6 value.
int sort_order_of(std::int32_t folder_display);
[[nodiscard]] bool unread_first_of(std::int32_t folder_display);

// The subject as it is compared: leading blanks, one "Re:" and the blanks
// after it skipped.
std::string_view subject_for_sorting(std::string_view subject);

// Negative when a sorts before b, positive after, 0 when equal.
int compare_summaries(const message_summary& a, const message_summary& b, int order, bool unread_first);

// Sorts the list in place, stably. The sort keeps its buffers (as large as
// the longest list sorted) for the next call.
void sort_summaries(std::vector<message_summary>& list, int order, bool unread_first);
// Frees the buffers the sort keeps (when the window that sorted closes).
void release_sort_buffers();
// The bytes those buffers hold.
std::size_t sort_buffer_bytes();

// Turns a list sorted by sort_summaries into the reverse of its order
// while keeping rules 1-3 above: terminating entries stay last, unread
// before read and urgent before not; inside each such group the lines
// run backwards.
void reverse_sorted(std::vector<message_summary>& list, bool unread_first);

}  // namespace dm
