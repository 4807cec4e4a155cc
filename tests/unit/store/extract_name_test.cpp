#include "store/extract_name.h"

#include <gtest/gtest.h>

#include <string>

namespace dm {
namespace {

TEST(ExtractName, EachNameTakesTheNextNumberAsItsExtension) {
    const std::pair<std::string, std::string> cases[] = {
        {"MSG.TXT", "MSG.001"},  // an extension that is no number counts as 0
        {"MSG.000", "MSG.001"},
        {"MSG.009", "MSG.010"},
        {"MSG.999", "MSG.000"},
        {"/x/MSG", "/x/MSG.000"},
        {"/x/y/MSG.041", "/x/y/MSG.042"},
        {"MSG.99999999999999999999", "MSG.808"},  // more digits than a long holds
    };
    for (const auto& [previous, next] : cases) EXPECT_EQ(next_extract_name(previous), next) << previous;
}

}  // namespace
}  // namespace dm
