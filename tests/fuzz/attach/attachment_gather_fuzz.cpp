// Gathering the attachments of a hostile message: records stay within
// their widths and their counted limit, data positions lie inside the
// message, and delivered files are only ever looked for in the mailbox
// directory itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/attachment_gather.h"
#include "platform/fs.h"

namespace {
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    dm::text_source src(in);
    const std::string dir = "/nonexistent-mailbox";
    auto list = dm::gather_attachments(src, dm::gather_place{dir});
    check(list.size() <= dm::max_gathered_attachments, "count limit");
    for (const auto& r : list) {
        check(r.name.size() < dm::attach_name_width, "name width");
        check(r.type_text.size() < dm::attach_type_width, "type width");
        check(r.data_position <= size, "data inside the message");
        if (r.marks & dm::attach_delivered_file) {
            check(dm::directory_part(r.path) == dir, "delivered files in the mailbox directory only");
            std::string_view name = dm::file_name_part(r.path);
            check(name != "." && name != "..", "a plain file name");
        }
    }
    return 0;
}
