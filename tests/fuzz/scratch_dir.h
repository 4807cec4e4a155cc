// A private directory for one fuzzing run, with a "home" folder inside it,
// removed when the run ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fs.h"

namespace dm::fuzz {

inline const std::string& scratch_dir() {
    struct scratch {
        std::string dir;
        scratch() {
            std::string t = (std::filesystem::temp_directory_path() / "dmfuzz.XXXXXX").string();
            if (char* p = ::mkdtemp(t.data())) dir = p;
            (void)dm::make_directories(dir + "/home");  // a run without it only finds less
        }
        ~scratch() {
            std::error_code ec;
            if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        }
    };
    static scratch s;
    return s.dir;
}

}  // namespace dm::fuzz
