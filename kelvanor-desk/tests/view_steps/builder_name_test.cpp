#include "kelvanor-desk-model/math_channels/builder_name.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(BuilderName, KeepsLettersAndDigitsOfAnyScript) {
    EXPECT_EQ(builder_name_chars("lap time (s)"), "lap-time--s-");
    EXPECT_EQ(builder_name("Lap Time (s)"), "lap-time-s");
    EXPECT_EQ(builder_name("\xC3\x96lw\xC3\xA4rme 2"), "\xC3\xB6lw\xC3\xA4rme-2");
    EXPECT_EQ(builder_name("%/* !"), "");
}

}  // namespace
}  // namespace kelvanor::desk
