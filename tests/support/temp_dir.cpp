/*
 * Gives tests their files. A temp_dir makes a directory with a unique name and removes it when it
 * goes out of scope, while the free functions find fixtures and program data through an
 * environment variable or, without one, a path fixed at build time.
 */
#include "temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/safe_file.h"

namespace dm::test {

temp_dir::temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dmtest.XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so it needs the string's own writable
    // buffer.
    char* p = ::mkdtemp(tmpl.data());
    path_ = p ? p : "";
}

temp_dir::~temp_dir() {
    // With an error_code remove_all reports trouble there instead of throwing, which a destructor
    // must not do.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string temp_dir::file(std::string_view name) const { return path_join(path_, name); }

std::string temp_dir::write(std::string_view name, std::string_view bytes) const {
    std::string p = file(name);
    require(make_directories(directory_part(p)) && write_file_atomic(p, bytes, 0644), p.c_str());
    return p;
}

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "test set-up failed: %s\n", what);
    std::abort();
}

std::string program_dir() {
    const char* d = std::getenv("DM_PROGRAM_DIR");
    return d ? d : DM_DEFAULT_PROGRAM_DIR;
}

std::string source_dir() {
    const char* d = std::getenv("DM_SOURCE_DIR");
    return d ? d : DM_DEFAULT_SOURCE_DIR;
}

std::string fixture(std::string_view name) {
    return path_join(path_join(source_dir(), "tests/fixtures"), name);
}

std::vector<std::uint8_t> hex_fixture(std::string_view name) {
    auto text = read_file(fixture(name));
    EXPECT_TRUE(text) << name;
    std::vector<std::uint8_t> out;
    // A missing fixture has already failed the check above; empty text then gives an empty result
    // instead of reading through an empty optional.
    std::istringstream in(text ? *text : "");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string w;
        while (words >> w) out.push_back(static_cast<std::uint8_t>(std::stoul(w, nullptr, 16)));
    }
    return out;
}

}  // namespace dm::test
