// dmtool decode MESSAGE N OUT: writes part N of a message file (or of entry
// K of a folder, F.DMM:K) decoded by its transfer encoding into OUT ("-"
// for standard output). N is the number "dmtool parts" shows
// (part_number.h). Text stays in its character
// set unless --local (the program's ANSI characters) or --utf8 is given.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "folder_arg.h"
#include "part_number.h"
#include "mime/mime_body.h"
#include "mime/mime_part.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "store/message_ops.h"

namespace {

int run(const dmtool::args& a) {
    dm::body_options options;
    options.convert_charset = false;
    std::vector<std::string> words;
    for (const auto& w : a) {
        if (w == "--local") {
            options.convert_charset = true;
            options.target = dm::text_target::ansi;
        } else if (w == "--utf8") {
            options.convert_charset = true;
            options.target = dm::text_target::utf8;
        } else {
            words.push_back(w);
        }
    }
    if (words.size() != 3) return dmtool::usage("decode");
    if (dm::program().program_dir.empty()) dm::program().program_dir = dmtool::program_dir();
    // The message is read where it lies and decoded as it is read: memory
    // stays small whatever the size of the message.
    std::string bytes, error;
    auto source = dmtool::open_message_source(words[0], bytes, error);
    if (!source) return dmtool::fail(error);
    const dm::message_source& msg = *source;
    dm::mime_part top;
    dm::mime_parse_tree(msg, top);
    const dm::mime_part* part = dmtool::find_part(top, words[1]);
    if (!part) return dmtool::fail("no part " + words[1] + " (dmtool parts lists them)");
    if (!part->parts.empty()) return dmtool::fail("part " + words[1] + " is a multipart; decode one of its parts");
    // Like every file the program writes, readable by its owner only: a
    // decoded part may be private mail.
    bool to_stdout = words[2] == "-";
    dm::unique_fd file = to_stdout ? dm::unique_fd() : dm::open_fd(words[2], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!to_stdout && !file) return dmtool::fail("cannot create " + words[2] + ": " + std::strerror(errno));
    bool complete;
    bool written;
    {
        dm::file_sink out(to_stdout ? 1 : file.get());
        complete = dm::mime_decode_body(msg, *part, out, options);
        written = out.flush();
    }
    if (!file.close()) written = false;
    if (!written) return dmtool::fail("cannot write " + words[2]);
    if (!complete) std::fprintf(stderr, "dmtool: part %s is damaged; what could be decoded was written\n",
                                dmtool::printable(words[1]).c_str());
    return complete ? 0 : 1;
}

dmtool::registration reg({"decode", "MESSAGE-FILE|F.DMM:K N OUT [--local|--utf8]",
                          "write MIME part N of a message, decoded", run});

}  // namespace
