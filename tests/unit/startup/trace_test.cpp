/*
 * Writes a trace file in a temporary directory and checks its heading, and that lines appear only
 * while tracing is enabled.
 */
#include "startup/trace.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "startup/identity.h"
#include "temp_dir.h"

namespace dm {
namespace {

TEST(Trace, HeadingThenLinesOnlyWhileEnabled) {
    test::temp_dir d;
    trace_enable(false);
    program().trace_file = d.file("trace.log");
    ASSERT_TRUE(trace_start());
    trace("not yet %s", "x");
    // The result is the previous state: false here, and true when it is switched off below.
    EXPECT_FALSE(trace_enable(true));
    trace("Folder %s still open", "MAIN.DMM");
    EXPECT_TRUE(trace_enable(false));
    trace("after");
    auto text = *read_file(d.file("trace.log"));
    EXPECT_EQ(text.rfind("Dovrel Mail Debug Trace, ", 0), 0u);
    // Skips the heading up to the first blank line; the 4 is the length of "\r\n\r\n".
    auto body = text.substr(text.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, "Trace follows:\r\n\r\nFolder MAIN.DMM still open\r\n");

    program().trace_file.clear();
    EXPECT_FALSE(trace_start());
    trace_enable(true);
    trace("no file named");  // nothing to write to, nothing happens
    trace_enable(false);
}

}  // namespace
}  // namespace dm
