/*
 * Checks that a parsed key binding splits into labels with the modifiers in one fixed order, and
 * that the plain key follows them.
 */
#include "kelvanor-desk/components/keystroke_parts/keystroke_parts.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

std::vector<std::string> parts_of(std::string_view binding) {
    auto keystroke = kui::Keystroke::parse(binding);
    EXPECT_TRUE(keystroke.has_value()) << binding;
    return keystroke ? keystroke_parts(*keystroke, true) : std::vector<std::string>{};
}

TEST(KeystrokeParts, ModifiersComeFirstInAFixedOrderThenTheKey) {
    EXPECT_EQ(parts_of("k").size(), 1U);
    // The binding names its modifiers in the reverse of the expected order, so parts kept in typed
    // order would fail.
    const auto all = parts_of("cmd-shift-alt-ctrl-k");
    ASSERT_EQ(all.size(), 5U);
    EXPECT_EQ(all[0], "Ctrl");
    EXPECT_EQ(all[1], "Alt");
    EXPECT_EQ(all[2], "Shift");
    EXPECT_EQ(all[3], "Win");
    EXPECT_EQ(all.back(), parts_of("k").front());
}

}  // namespace
}  // namespace kelvanor::desk
