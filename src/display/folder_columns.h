// The three columns of a folder window's list (sender, subject, date):
// which one the sort order sorts by, what a click on a column's caption
// does to the order, where the columns lie, and the widths the user set by
// dragging a caption's edge, kept per folder in the profile.
//
// Failures: none; a stored value that cannot be read counts as unset.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dm {

enum class list_column { sender, subject, date, none };

// The column an order (settings field 6, 0-5) sorts by; colour: none.
list_column sorted_column(int order);

// A window's order: the stored order and whether the window shows it
// reversed (sender and subject orders only; the date column reverses by
// switching between the date and reverse-date orders, which are stored).
struct column_sort {
    int order = 0;
    bool reversed = false;
    bool operator==(const column_sort&) const = default;
};

// A click on a caption: another column sorts by it (sender, subject/date,
// date); the sorted column again reverses the order.
column_sort caption_click(column_sort now, list_column clicked);

// Whether the sorted column's arrow points up: sender and subject from A
// to Z, dates from older to newer.
bool sorted_ascending(column_sort s);

// Widths of the sender and subject columns in pixels; the date column
// takes what is left.
struct column_widths {
    int sender = 0;
    int subject = 0;
    bool operator==(const column_widths&) const = default;
};
constexpr int min_column_width = 24;

// The profile value "SENDER SUBJECT" and back; nullopt for a value that
// is not two widths of at least min_column_width.
std::string encode(const column_widths& w);
std::optional<column_widths> decode_column_widths(std::string_view text);

// The profile section and the key of one folder (its message file's path;
// the new-mail folder has the empty path).
constexpr std::string_view column_section = "Folder columns";
std::string column_key(std::string_view folder_path);

// Where the columns begin, in pixels from the line's left edge, for a list
// `width` wide whose date column needs `date_width`: the user's widths when
// set, else the sender and subject share what the date leaves 3 : 4.
struct column_edges {
    int sender = 0, subject = 0, date = 0, end = 0;
};
column_edges lay_out_columns(int width, int sender_start, int date_width, const std::optional<column_widths>& set);

}  // namespace dm
