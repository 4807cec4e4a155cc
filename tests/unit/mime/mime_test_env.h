// Shared set-up of the MIME tests: the program directory of the build, with
// its resource file and character files, as the program sees it.
#pragma once

#include <string>

#include "mime/charset.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "temp_dir.h"

namespace dm::test {

inline void use_program_files() {
    static bool done = false;
    if (done) return;
    done = true;
    program().program_dir = program_dir();
    identity().home_dir.clear();
    open_resources(program_dir(), "");
    reset_charset_files();
}

// Runs a decoder over input whole and again one byte at a time; both runs
// must give the same output, which is answered.
template <class Decode>
std::string whole_and_bytewise(std::string_view input, Decode decode) {
    std::string whole = decode(input, input.size());
    std::string bytewise = decode(input, 1);
    EXPECT_EQ(whole, bytewise) << "fed one byte at a time, input: " << std::string(input);
    return whole;
}

}  // namespace dm::test
