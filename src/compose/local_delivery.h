// Local delivery: a message written as a new-mail file straight into
// another user's new-mail directory on the same file system.
//
// On a machine shared by several users that directory is a drop box (mode
// 3733: others may put files in but neither list, read, replace nor remove
// them). A delivered file is written under a hidden temporary name in that
// directory, flushed, and linked to its final unique name, which fails
// rather than replaces when the name is taken; so the recipient's scan
// never sees half a message, and a failed write leaves nothing behind.
// The file is 0640: the drop box's group is its owner's, so only the
// recipient can read it.
//
// Failures: returned; the caller reports them. A directory that cannot be
// flushed after delivery goes to the host's unshown_failure.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dm {

constexpr unsigned delivered_file_mode = 0640;
constexpr int mailbox_name_tries = 10;
// Mailbox paths are cut to this many characters by other copies of the
// program on the shared disk; a longer one is refused, never cut.
constexpr std::size_t mailbox_dir_max = 79;

// The recipient's new-mail directory: the system settings' mailbox
// template expanded for the recipient, else (without a network module) the
// new-mail template of the system configuration expanded the same way.
// On a single-user installation only the user's own directory. nullopt
// when no directory can be named.
std::optional<std::string> recipient_mailbox_dir(std::string_view recipient);

// Writes bytes as a new file "<unique name><ext>" in dir, complete or not
// at all. Answers the file's full path, or nullopt with errno set.
std::optional<std::string> deliver_file(std::string_view dir, std::string_view ext,
                                        std::string_view bytes);
// The same with the names a function makes (each try asks for another).
std::optional<std::string> deliver_file_named(std::string_view dir, const std::function<std::string()>& name,
                                              std::string_view bytes);

}  // namespace dm
