#include "startup/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "platform/unique_fd.h"

namespace dm {
namespace {

bool enabled = false;

// Text mode: every "\n" is written as CR LF.
std::string text_mode(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool append(const std::string& path, std::string_view text, bool create) {
    int flags = O_WRONLY | (create ? (O_CREAT | O_TRUNC) : O_APPEND);
    unique_fd fd = open_fd(path, flags, 0600);
    if (!fd) return false;
    std::string bytes = text_mode(text);
    bool ok = write_all(fd.get(), bytes.data(), bytes.size());
    return fd.close() && ok;
}

}  // namespace

bool trace_start() {
    const std::string& path = program().trace_file;
    if (path.empty()) return false;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char head[96];
    std::snprintf(head, sizeof head, "Dovrel Mail Debug Trace, %d:%02d, %d/%d/%d\n\n", tm.tm_hour,
                  tm.tm_min, tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return append(path, std::string(head) + "Trace follows:\n\n", true);
}

void trace(std::string_view format, std::string_view a, std::string_view b) {
    const std::string& path = program().trace_file;
    if (!enabled || path.empty()) return;
    append(path, format_message(format, a, b) + "\n", false);
}

bool trace_enable(bool on) {
    bool was = enabled;
    enabled = on;
    return was;
}

}  // namespace dm
