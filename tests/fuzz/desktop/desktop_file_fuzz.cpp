// DESKTOP.DM0 on any bytes: every 192-byte piece either is refused or
// decodes to a record that encodes and decodes to itself.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "store/desktop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> all(data, size);
    for (std::size_t off = 0; off + dm::desktop_record_size <= size; off += dm::desktop_record_size) {
        dm::desktop_record r;
        if (!dm::decode(all.subspan(off, dm::desktop_record_size), r)) continue;
        std::array<std::uint8_t, dm::desktop_record_size> out{};
        dm::encode(r, out);
        dm::desktop_record back;
        if (!dm::decode(out, back) || !(back == r)) std::abort();
        dm::desktop_data_path(r);
        dm::desktop_folder_title(r.title);
    }
    return 0;
}
