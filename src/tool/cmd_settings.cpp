// dmtool settings PATH: the fields of a user settings file by number, as
// the program reads them (presets and defaults of empty fields included),
// one line "NN value" per persistent field.
#include <cstdio>

#include "command.h"
#include "startup/settings.h"

namespace {

int run(const dmtool::args& a) {
    if (a.size() != 1) return dmtool::usage("settings");
    std::string error;
    auto rec = dm::read_settings_file(a[0], error);
    if (!rec) return dmtool::fail(error);
    for (int n = 0; n < dm::setting::count; ++n) {
        auto value = dm::settings_field_value(*rec, n);
        if (value) std::printf("%02d %s\n", n, dmtool::printable(*value).c_str());
    }
    return 0;
}

dmtool::registration reg({"settings", "PATH", "show a user settings file's fields by number", run});

}  // namespace
