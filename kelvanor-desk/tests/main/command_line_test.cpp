#include "kelvanor-desk/main/command_line.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor::desk {
namespace {

TEST(CommandLine, ReadsKnownOptionsAndNamesAnUnknownOne) {
    std::vector<std::string_view> gallery{"--design-gallery"};
    auto line = parse_command_line(gallery);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->design_gallery);
    EXPECT_FALSE(line->help);

    std::vector<std::string_view> unknown{"--help", "--frobnicate"};
    auto refused = parse_command_line(unknown);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("--frobnicate"), std::string::npos);
}

}  // namespace
}  // namespace kelvanor::desk
