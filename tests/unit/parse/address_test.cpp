/*
 * Checks how an address is split into the name to display and the bare address, with tables of
 * input and expected text. A recording_host shows whether unbalanced quotes or parentheses were
 * reported.
 */
#include "parse/address.h"

#include <gtest/gtest.h>

#include "recording_host.h"

namespace dm {
namespace {

TEST(PersonalName, DisplayPartOfAddress) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"\"Fred Smith\" <fred@x.org>", "Fred Smith"},
        {"fred@x.org (Fred Smith)", "Fred Smith"},
        {"fred@x.org", "fred@x.org"},
        {"Fred Smith <fred@x.org>", "Fred Smith"},
        {"<fred@x.org>", ""},
        {"\"a <b> c\" <d@e>", "a <b> c"},  // brackets inside quotes stay
        {"   spaced   ", "spaced"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(personal_name(in, 30), out) << in;
    // The size counts a closing byte, as for a C buffer: 10 leaves the nine characters "A very
    // lo".
    EXPECT_EQ(personal_name("\"A very long personal name that goes on\" <x@y>", 10), "A very lo");
}

TEST(BareAddress, AddressItself) {
    test::recording_host host;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Fred <fred@x.org>", "fred@x.org"},
        {"  fred@x.org (Fred)", "fred@x.org"},
        {"\"Smith, Fred\" <fred@x.org>, other@y", "fred@x.org"},  // first element only
        {"IN:fred@x.org", "IN:fred@x.org"},                        // gateway forms unchanged
        {"MHS:fred @ wg", "MHS:fred @ wg"},
        {"dm:fred", "dm:fred"},
        {"fred @ wg <SMTP:f@x>", "fred @ wg <SMTP:f@x>"},
        {"\"Staff list\" @STAFF", "\"Staff list\"@STAFF"},
        {"fred@x (a (nested) comment)", "fred@x"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(bare_address(in, 256), out) << in;
    // The rows are all balanced, nested comment included, so nothing may be reported.
    EXPECT_EQ(host.box_count(), 0u);
}

TEST(BareAddress, UnbalancedTextReportsAndGoesOn) {
    // A quote left open, a comment left open and a closing parenthesis without its opening one.
    for (const char* bad : {"\"Fred <f@x>", "f@x (Fred", "f@x Fred)"}) {
        test::recording_host host;
        std::string result = bare_address(bad, 256);
        EXPECT_TRUE(host.saw("error", msg_unbalanced_address)) << bad;
        // The size of 256 leaves room for 255 characters.
        EXPECT_LE(result.size(), 255u);
    }
}

}  // namespace
}  // namespace dm
