// A private temporary directory removed with everything in it at the end
// of the test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dm::test {

class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const;
    // Writes a file below the directory (creating parent folders).
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    std::string path_;
};

// Ends the test run when a step of a test's set-up fails (where a test
// macro cannot return): the test would check nothing.
void require(bool ok, const char* what);

// The program directory of the build (where WINDMAIL.DAT is): the
// DM_PROGRAM_DIR environment variable when set, else the build's bin/.
std::string program_dir();
// The source tree (for fixtures): DM_SOURCE_DIR when set, else the checkout
// the tests were built from.
std::string source_dir();
std::string fixture(std::string_view name);
// The bytes of a hand-written hex fixture: hexadecimal byte values
// separated by blanks, lines beginning with '#' are comments.
std::vector<std::uint8_t> hex_fixture(std::string_view name);

}  // namespace dm::test
