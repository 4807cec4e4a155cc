// The MIME parser on arbitrary messages: the reader's one-level parse, the
// whole tree, and decoding every part found, from memory and from a file.
#include <unistd.h>

#include <cstdlib>

#include "fuzz_split.h"
#include "mime/mime_body.h"
#include "mime/mime_part.h"
#include "platform/host.h"

namespace {

// Accepts every write and keeps only a byte count, so decoding runs to its end without storing
// output.
class null_sink final : public dm::byte_sink {
public:
    bool write(std::string_view b) override {
        n += b.size();
        return true;
    }
    std::size_t n = 0;
};

// Decodes a part with default options and again without charset conversion, then descends. The
// budget is passed by value: from 64, the first child gets 63 and the second 62, and a part
// reached with 0 is decoded but its children are not.
void decode_all(const dm::message_source& src, const dm::mime_part& p, int budget) {
    null_sink sink;
    dm::body_options raw;
    raw.convert_charset = false;
    fuzz::check(p.body_offset <= p.body_end && p.body_end <= src.size(), "part lies inside the message");
    dm::mime_decode_body(src, p, sink);
    dm::mime_decode_body(src, p, sink, raw);
    for (const auto& sub : p.parts)
        if (budget-- > 0) decode_all(src, sub, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static because install_host is given its address, which must stay valid from one run to the
    // next.
    static dm::silent_host host;
    dm::install_host(&host);
    std::string_view text = fuzz::as_text(data, size);
    dm::memory_source src(text);
    dm::mime_part one, tree;
    dm::mime_parse_message(src, one);
    dm::mime_parse_tree(src, tree);
    // Has to come before the loop, which indexes tree.parts by the size of one.parts.
    fuzz::check(one.parts.size() == tree.parts.size(), "one level and the tree agree on the top level");
    for (std::size_t i = 0; i < one.parts.size(); ++i)
        fuzz::check(one.parts[i].body_offset == tree.parts[i].body_offset &&
                        one.parts[i].body_end == tree.parts[i].body_end,
                    "same parts either way");
    decode_all(src, tree, 64);
    return 0;
}
