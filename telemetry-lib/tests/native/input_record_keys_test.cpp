/*
 * Pins the positions that record keys map to, what an unknown key yields, and the exact text of a
 * refusal.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/input_record_keys.hpp"

namespace kelvanor::telemetry {
namespace {

// Lookup is case-sensitive: "choices" gives 3, "Choices" gives no value.
TEST(InputRecordKeys, NumberAndChannelKeysByPositionOthersSkipped) {
    EXPECT_EQ(number_input_field("default"), 0u);
    EXPECT_EQ(number_input_field("canonical_unit"), 3u);
    EXPECT_EQ(number_input_field("comment"), std::nullopt);
    EXPECT_EQ(channel_input_field("unit"), 0u);
    EXPECT_EQ(channel_input_field("choices_truncated"), 4u);
    EXPECT_EQ(channel_input_field("choices"), 3u);
    EXPECT_EQ(channel_input_field("Choices"), std::nullopt);
    EXPECT_EQ(channel_input_field("min"), std::nullopt);
}

TEST(InputRecordKeys, DefinitionChoiceRefusesOtherKeys) {
    EXPECT_EQ(choice_definition_field("track"), 0u);
    EXPECT_EQ(choice_definition_field("extra").error(), "unknown field `extra`, expected `track`");
    // 0xFF is not valid UTF-8, so the message carries U+FFFD, encoded EF BF BD, in its place.
    EXPECT_EQ(choice_definition_field("bad\xFF").error(),
              "unknown field `bad\xEF\xBF\xBD`, expected `track`");
}

}  // namespace
}  // namespace kelvanor::telemetry
