/*
 * Keeps the list of running operations, which each long_operation joins on construction and leaves
 * on destruction, and the one abort flag they share.
 */
#include "platform/operations.h"

#include <algorithm>

#include "platform/fs.h"
#include "platform/host.h"

namespace dm {

bool operation_registry::in_use(std::string_view path) const {
    if (path.empty()) return false;
    return std::any_of(running_.begin(), running_.end(), [&](const long_operation* op) {
        const std::string& p = op->path();
        return !p.empty() && (iequals(p, path) || same_file(p, path));
    });
}

void operation_registry::request_abort() {
    // Ignored when idle, since a flag left set would stop the next operation at its first check.
    if (running()) abort_ = true;
}

operation_registry& operations() {
    static operation_registry registry;
    return registry;
}

long_operation::long_operation(std::string path, operation_kind kind, operation_registry& registry)
    : path_(to_slashes(path)), kind_(kind), registry_(registry) {
    registry_.running_.push_back(this);
}

long_operation::~long_operation() {
    std::erase(registry_.running_, this);
    // The abort request is spent once every operation has given up.
    if (registry_.running_.empty()) registry_.abort_ = false;
}

bool long_operation::keep_going() {
    if (registry_.abort_) return false;
    if (!current_host().yield_messages()) return false;
    // Events run during the yield may have called request_abort(), so the flag is read again.
    return !registry_.abort_;
}

}  // namespace dm
