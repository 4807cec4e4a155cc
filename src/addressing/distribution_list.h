// Distribution list files (NAME.DML): a title line "\title NAME", list
// directives ("\SENDER text", "\REPLYTO address", "\READING Y",
// "\DELIVERY Y", "\URGENT Y", "\SIGNATURE n", "\NOSIG Y"), then the
// addresses, one per line as typed. Lines end with LF (CR LF is read). The
// title is OEM; every other line is kept as it stands.
//
// Rewrites are atomic (temporary file, fsync, rename) and done under the
// list's exclusive lock; an editor that saves a list checks that nobody
// changed the file since it was read, so no one's edit is overwritten
// unseen.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

constexpr int msg_delete_lists = 42;
constexpr std::size_t list_title_max = 48;
constexpr std::size_t list_line_max = 255;

struct list_contents {
    bool has_title = false;  // the first line was a title directive
    std::string title;       // OEM
    std::string sender;      // the To: field shown instead of the addresses
    std::string reply_to;
    bool reading = false, delivery = false, urgent = false;
    int signature = 0;       // 0 none, 1-9
    // Every line that is not a known directive, in order (address lines,
    // comments, "\CC" and the like).
    std::vector<std::string> lines;
};

list_contents parse_list(std::string_view text);
// The file as the editor writes it: title and directives in fixed order,
// then the lines, each ended by LF.
std::string format_list(const list_contents& list);

// When a file was read, to tell whether someone changed it since.
struct file_version {
    long long mtime_ns = -1, size = -1, inode = -1;
    bool operator==(const file_version&) const = default;
};
file_version version_of(std::string_view path);

std::optional<list_contents> read_list(std::string_view path, file_version* version = nullptr);

enum class save_outcome { saved, changed_meanwhile, failed };
// Writes the list unless the file is no longer the version read (then
// changed_meanwhile, nothing written); with overwrite it is written anyway.
save_outcome save_list(std::string_view path, const list_contents& list, const file_version& read,
                       bool overwrite = false);

// Whether an address may be added to a list: not empty, on one line, and
// not beginning with "\", ";", "*", "@", "#" or a blank, which would make
// it a directive, a comment, another list or a group.
bool valid_list_address(std::string_view address);
// Appends address unless the list holds one with the same bare address
// (case ignored). False when the address is refused or the list cannot be
// read or written; true when it is there afterwards.
bool add_address_to_list(std::string_view path, std::string_view address);
// Removes every address line with the same bare address; the file is
// rewritten only when one was removed. True when none is left.
bool remove_address_from_list(std::string_view path, std::string_view address);

// The address a message's sender is added to or removed from a list by:
// its Reply-To, else its From, reduced to the bare address as received
// mail's addresses are (no list, group or routing forms); empty when the
// message has neither.
std::string sender_of_message(std::string_view message);

// A list as the list manager shows it.
struct list_entry {
    std::string title;  // OEM, at most 48 characters
    std::string path;
    bool system_wide = false;
};
// The title of a list file: its title directive, else its file name
// without the extension.
std::string list_title(std::string_view path);
// The lists of the home mailbox directory, then the shared ones, sorted by
// title (case ignored).
std::vector<list_entry> all_lists();
// What pasting a list gives: "@" and the file name for a personal list,
// "@" and the full path for a shared one.
std::string list_reference(const list_entry& list);

// A new list with the title line alone. file_name (up to 8 characters,
// from the first dot on ignored) may be empty: then "LISTxxxx.DML" with a
// random number is tried up to 20 times. nullopt when the title is empty,
// the named file exists or no free name was found.
std::optional<std::string> create_list(std::string_view title, std::string_view file_name, bool system_wide);
// A new list (create_list) holding every line of source but its title.
std::optional<std::string> duplicate_list(std::string_view source, std::string_view title,
                                          std::string_view file_name, bool system_wide);

}  // namespace dm
