// The user database of module-less multi-user installations: DMAIL.USR in
// the mailbox root, one user per line, fields separated by ';':
//
//   field  content
//   1      "A" administrator, "U" ordinary user
//   2      user name, at most 8 characters
//   3      personal name, at most 49 characters
//
// Written as "%c;%s;%s" with CR LF; a user without a personal name gets
// resource text 108 in its place. Lines that begin with neither "A" nor
// "U" are ignored. Without the file, every subdirectory of the mailbox
// root (names not beginning with ".") is a user and an administrator.
//
// The mailbox root is the new-mail template of DMAIL.CFG up to the
// separator before its "~8"; each user's mailbox is that template expanded
// with the user name. A template without "~8", or with "~8" at its start,
// has no root: a single-user installation, with no users listed.
//
// Failures: adding a user and making a mailbox directory report to the user
// here; lookups return theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

constexpr const char* user_file_name = "DMAIL.USR";
constexpr std::size_t user_name_max = 8;
constexpr std::size_t user_name_read_max = 9;  // what a line may hold
constexpr std::size_t personal_name_max = 49;
constexpr std::uint32_t user_administrator = 0x1;

// Message numbers of user management.
constexpr int msg_no_administrator = 262;
constexpr int msg_delete_user_1 = 263;
constexpr int msg_delete_user_2 = 264;
constexpr int msg_bad_user_name = 265;
constexpr int msg_bad_personal_name = 266;
constexpr int msg_cannot_delete_self = 267;
constexpr int msg_first_administrator = 268;
// The mailbox directory belongs to the current user, not to its user.
constexpr int msg_mailbox_not_handed_over = 702;

struct user_record {
    std::string name;           // at most 9 characters as read, 8 as entered
    std::string mailbox_dir;    // the new-mail template expanded with the name; an
                                // existing directory of that name in another case
    std::string personal_name;  // at most 49 characters
    std::uint32_t flags = 0;    // user_administrator

    bool administrator() const { return (flags & user_administrator) != 0; }
};

// The mailbox root of a new-mail template, or nullopt.
std::optional<std::string> mailbox_root(std::string_view newmail_template);
// The template expanded with a user name.
std::string user_mailbox_dir(std::string_view newmail_template, std::string_view user);

// The records of DMAIL.USR's text (mailbox directories not yet filled or
// checked). Names that could leave the mailbox root ("/", "\", "." or
// "..") and empty names are skipped.
std::vector<user_record> parse_user_file(std::string_view text);

// Enumeration: start with the template, next() yields each user whose
// mailbox directory exists, end when it answers false.
class user_enumeration {
public:
    explicit user_enumeration(std::string_view newmail_template);
    bool next(user_record& out);

private:
    std::vector<user_record> users_;
    std::size_t at_ = 0;
};

// Every user of the installation in enumeration order.
std::vector<user_record> list_users(std::string_view newmail_template);

// The user whose name equals name ignoring case.
std::optional<user_record> find_user(std::string_view name, std::string_view newmail_template);
// The same with this run's DMAIL.CFG template.
std::optional<user_record> find_user(std::string_view name);

// Rewrites DMAIL.USR (in one step) from the list in its order; an empty
// list removes the file, so the directory scan applies again. False when
// there is no mailbox root or the file cannot be written.
bool save_users(std::string_view newmail_template, const std::vector<user_record>& users);

// By user name.
void sort_users(std::vector<user_record>& users);

// The USER dialog's rules: 0 when acceptable, else the message to show:
// 265 for an empty user name, one longer than 8 characters or one holding
// any of "?*% \t~<>,./\;", 266 for a personal name longer than 49
// characters or holding ";".
int check_user_details(std::string_view name, std::string_view personal_name);

// Closing the user list: 0, or 268 in the first-run variant when the list
// is empty or is one ordinary user, or 262 when a non-empty list has no
// administrator.
int check_user_list(const std::vector<user_record>& users, bool first_run);

// Creates a user's mailbox directory as a drop box: owned by the user,
// group the user's, mode 3733 (others may put files in, not list, read or
// remove them). Missing parents are made 0755. The account is the user
// name or its lower-case form. When the directory is another user's and
// the program is not running as root, or the user has no account, it
// stays the current user's (still 3733) and warning 702 says so.
enum class mailbox_made { created, created_as_current_user, failed };
mailbox_made make_mailbox_directory(std::string_view path, std::string_view user);

// User management, each change saved at once. The list stays sorted.
enum class add_result { added, directory_failed, name_taken };
// Adds a user: a non-directory of that name, or a user of that name,
// refuses with a beep; a missing directory is created (a failure only
// beeps, the user is still added).
add_result add_user(std::vector<user_record>& users, user_record r,
                    std::string_view newmail_template);
// Replaces users[index]; when the name changed, the old mailbox directory
// moves to the new name's (a failure beeps and the record still changes).
bool rename_user(std::vector<user_record>& users, std::size_t index, user_record r,
                 std::string_view newmail_template);
// Deletes users[index] with its mailbox: refused (267) for the current
// user; asks 263 and 264, both must be answered Yes. Answers whether the
// user was removed.
bool delete_user(std::vector<user_record>& users, std::size_t index,
                 std::string_view current_user, std::string_view newmail_template);

}  // namespace dm
