/*
 * Keeps one pointer to the installed context; scopes save and restore it, so nested ones must end
 * in reverse order.
 */
#include "store/store_context.h"

namespace dm {
namespace {

store_context* installed = nullptr;

}  // namespace

store_context& store_state() {
    if (installed) return *installed;
    static store_context fallback;
    return fallback;
}

store_scope::store_scope() : previous_(installed) { installed = &context_; }

store_scope::~store_scope() { installed = previous_; }

}  // namespace dm
