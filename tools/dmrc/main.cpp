// dmrc: builds the program's resource file, charset files and dictionary
// from the readable sources under resources/.
#include <cstdio>
#include <cstring>
#include <vector>

#include "command.h"

namespace dmrc {
namespace {
std::vector<command>& commands() {
    static std::vector<command> list;
    return list;
}
}  // namespace

registration::registration(command c) { commands().push_back(c); }

}  // namespace dmrc

int main(int argc, char** argv) {
    if (argc >= 2) {
        for (const auto& c : dmrc::commands())
            if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "usage:\n");
    for (const auto& c : dmrc::commands()) std::fprintf(stderr, "  dmrc %s %s\n", c.name, c.usage);
    return 2;
}
