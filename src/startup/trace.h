// The trace file named by the -D switch. trace_start() creates it with its
// heading; trace() appends one line (text mode: CR LF) while tracing is
// enabled. Only the exit steps enable tracing (close_all_folders), so a
// trace shows which folders were still open when the program ended.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string_view>

namespace dm {

// Creates the file named by program().trace_file (mode 0600, replacing an
// old one) and writes "Dovrel Mail Debug Trace, H:MM, D/M/YYYY" and
// "Trace follows:". False when no file is named or it cannot be created.
bool trace_start();

// Appends the format filled with up to two arguments (format_message) and
// a line end, when tracing is enabled and a file is named.
void trace(std::string_view format, std::string_view a = {}, std::string_view b = {});

// Enables or disables tracing; answers the previous state.
bool trace_enable(bool on);

}  // namespace dm
