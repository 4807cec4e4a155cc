// dmrc subcommands register themselves here, one file each.
#pragma once

namespace dmrc {

struct command {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

struct registration {
    explicit registration(command c);
};

}  // namespace dmrc
