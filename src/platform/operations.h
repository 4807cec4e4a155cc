// Long operations: work that keeps the windows alive by letting pending
// events run while it goes on (compressing or rebuilding a folder, a mail
// run, rules over a folder, sending to many recipients, printing). Each
// running operation is a long_operation on the stack of the code doing it;
// the registry knows them all, so that
// - the main window's poll does nothing while one runs,
// - a folder an operation works on is refused to whatever would pull its
//   ground away (opening, filing into, deleting from it, another operation
//   on it), and
// - an abort request makes every running operation give up: it stays in
//   force until the outermost one has ended, so that waits nested however
//   deeply all see it.
// Nothing here reports to the user; the store refuses a busy folder with
// its own message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dm {

class long_operation;

// What an operation does, so that the windows can show its progress.
enum class operation_kind { other, compress_folder, rebuild_index };

class operation_registry {
public:
    bool running() const { return !running_.empty(); }
    // True while a running operation works on path (compared ignoring
    // case, or naming the same file).
    bool in_use(std::string_view path) const;
    // Makes the running operations give up; nothing when none runs.
    void request_abort();
    bool abort_requested() const { return abort_; }
    // The operation begun last of those running, or nullptr.
    const long_operation* innermost() const { return running_.empty() ? nullptr : running_.back(); }

private:
    friend class long_operation;
    std::vector<const long_operation*> running_;
    bool abort_ = false;
};

// The program's registry.
operation_registry& operations();

class long_operation {
public:
    // path: the file the operation works on (a folder), empty for none.
    explicit long_operation(std::string path = {}, operation_kind kind = operation_kind::other,
                            operation_registry& registry = operations());
    ~long_operation();
    long_operation(const long_operation&) = delete;
    long_operation& operator=(const long_operation&) = delete;

    const std::string& path() const { return path_; }
    operation_kind kind() const { return kind_; }
    // Lets pending events run (the host's yield) and answers whether to go
    // on: false once an abort was requested or the host reports one.
    [[nodiscard]] bool keep_going();

private:
    std::string path_;
    operation_kind kind_;
    operation_registry& registry_;
};

}  // namespace dm
