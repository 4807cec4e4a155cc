// The settings-file reader on any bytes: sections, key lines, every value
// form, the quoting of written texts and the write formats.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "startup/ini_file.h"
#include "startup/settings.h"
#include "startup/settings_fields.h"
#include "startup/text_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    dm::settings_record r;
    for (const char* name : {"[Personal]", "[Settings]"}) {
        int slot = 0;
        dm::read_section(bytes, name, [&](std::string_view key, std::string_view value) {
            // The key's first byte picks the field, so that every form is fed.
            int n = key.empty() ? 0 : static_cast<unsigned char>(key[0]) % dm::setting::count;
            if (const dm::field_info* f = dm::find_field(n)) dm::set_field(r, *f, value, slot);

            // A text written by the program reads back as it was.
            std::string line = "K=" + dm::ini_quote(value);
            if (line.size() <= dm::ini_line_limit) {
                std::string back;
                bool found = dm::read_section("[S]\n" + line + "\n", "[S]",
                                              [&](std::string_view, std::string_view v) { back = v; });
                if (!found || back != value) std::abort();
            }
            std::vector<dm::format_arg> args = {std::string(key), long(value.size()), std::string(value)};
            dm::format_text(value, args);
        });
    }
    for (int n = 0; n < dm::setting::count; ++n) dm::settings_field_value(r, n);
    std::array<std::uint8_t, dm::settings_record_size> b{};
    dm::encode(r, b);
    std::array<std::uint8_t, dm::settings_record_size> again{};
    dm::encode(dm::decode_settings(b), again);
    if (b != again) std::abort();
    return 0;
}
