/*
 * Expands one template for each code against a fixed set of values and compares the whole result,
 * including unknown codes.
 */
#include "startup/template.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace dm {
namespace {

TEST(Template, ExpandsEachCode) {
    ::setenv("DMTEST_VAR", "env", 1);
    template_values v;
    v.user_name = "JONATHAN_SMITH";
    v.home_dir = "/h";
    v.newmail_dir = "/n";
    v.program_dir = "/p";
    v.subject = "say \"hi\"";
    v.message_file = "/q/ABC.CNM";
    v.bcc = true;
    // Unknown codes differ: ~1 is copied, while ~Z vanishes and leaves two spaces. An unset
    // variable gives nothing.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/mail/~8", "/mail/JONATHAN"},
        {"/mail/~n/x", "/mail/JONATHAN_SMITH/x"},
        {"~A|~H|~W", "/p|/h|/n"},
        {"~%dmtest_var%/x", "env/x"},
        {"~%UNSET_DMTEST%x", "x"},
        {"~S", "\"say \\\"hi\\\"\""},
        {"~X ~C ~Q", "ABC.CNM /q/ABC.CNM Y"},
        {"~~ ~1 ~Z end~", "~ ~1  end~"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand_template(c.in, v), c.out) << c.in;
    // Only the length is checked, as the value is not among those set above.
    std::string d = expand_template("~D", v);
    EXPECT_EQ(d.size(), 4u);
}

}  // namespace
}  // namespace dm
