/*
 * Splits command lines and launches real programs such as printf, pwd and sh. Splitting is checked
 * as text alone; running is checked through the exit code and an output file captured in a
 * temporary directory. The tests therefore need those programs to be found along PATH.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "temp_dir.h"

namespace dm {
namespace {

TEST(SplitCommand, QuotesGroupAndNothingIsInterpreted) {
    struct {
        const char* command;
        std::vector<std::string> words;
    } cases[] = {
        {"viewer  ^.txt", {"viewer", "^.txt"}},
        {"\"/opt/my viewer\" -f \"a \\\"b\\\"\"", {"/opt/my viewer", "-f", "a \"b\""}},
        {"a;rm -rf x|y $(z)", {"a;rm", "-rf", "x|y", "$(z)"}},
        {"  \t ", {}},
        {"x \"\" y", {"x", "", "y"}},
        {"open \"unclosed run", {"open", "unclosed run"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_command(c.command), c.words) << c.command;
}

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    test::temp_dir d;
    spawn_options o;
    o.stdout_file = d.file("out");
    o.working_dir = d.path();
    // A shell would run the second command; printf gets it as one argument.
    int rc = run_process({"printf", "[%s][%s]", "a b; touch injected", "$HOME"}, o);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_file(d.file("out")), "[a b; touch injected][$HOME]");
    EXPECT_FALSE(file_exists(d.file("injected")));

    // The same options are used again, so the second run has to replace the earlier output: only
    // the line from pwd is expected in the file.
    EXPECT_EQ(run_process({"pwd"}, o), 0);
    EXPECT_EQ(read_file(d.file("out")), d.path() + "\n");
}

TEST(Process, ExitCodesAndFailures) {
    EXPECT_EQ(run_process({"sh", "-c", "exit 3"}), 3);
    // The shell kills itself with signal 9, and death by a signal is reported as 128 plus its
    // number, here 137.
    EXPECT_EQ(run_process({"sh", "-c", "kill -9 $$"}), 128 + 9);
    EXPECT_EQ(start_process({"/no/such/program"}), -1);
    EXPECT_EQ(start_process({}), -1);
    spawn_options no_path;
    no_path.search_path = false;
    EXPECT_EQ(start_process({"true"}, no_path), -1);  // not looked up along PATH
    EXPECT_EQ(wait_process(-1), -1);
}

}  // namespace
}  // namespace dm
