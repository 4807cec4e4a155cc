// DMAIL.CFG on any bytes: fields stay within their widths, and what setup
// would write from them reads back the same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/coding.h"
#include "startup/identity.h"
#include "startup/system_config.h"

// Decodes the bytes as a configuration, checks the template widths, and applies the MHS block to a
// fresh identity to check its field lengths. The configuration is then encoded and decoded again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dm::mailbox_config c = dm::decode_config(std::span<const std::uint8_t>(data, size));
    if (c.newmail_template.size() > dm::config_template_width) std::abort();
    if (c.home_template.size() > dm::config_template_width) std::abort();
    dm::network_identity id;
    dm::apply_mhs_block(c, id);
    if (id.mhs_time_zone.size() > 15 || id.mhs_workgroup.size() > 127) std::abort();

    // Only templates that text_fits accepts go through the round trip; for others the run ends
    // after the length checks. Templates and flags are the fields compared.
    if (dm::text_fits(c.newmail_template, dm::config_template_width) &&
        dm::text_fits(c.home_template, dm::config_template_width)) {
        auto block = dm::encode_config(c);
        dm::mailbox_config back = dm::decode_config(block);
        if (back.newmail_template != c.newmail_template || back.home_template != c.home_template ||
            back.flags != c.flags)
            std::abort();
    }
    return 0;
}
