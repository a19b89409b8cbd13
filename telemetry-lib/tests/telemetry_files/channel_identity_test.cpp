/*
 * Checks the small value types that identify channels and recordings: names made of a system and a
 * name, the roles that channels fill, source names and calendar times. MandatoryChannelNames ties
 * the first two together, with slots that must stay filled and others that may be emptied. The
 * date tests convert between day counts and calendar dates, then carry milliseconds across day and
 * year ends.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"

namespace kelvanor::telemetry {
namespace {

TEST(ChannelName, PrintsAndLabelsSystemAndName) {
    const ChannelName name("GPS", "Speed");
    EXPECT_EQ(name.to_string(), "GPS::Speed");
    EXPECT_EQ(name.label(), "GPS / Speed");
    // Joined together, both pairs read "abc", so equality and hash must respect where the system
    // ends and the name begins.
    EXPECT_NE(ChannelName("a", "bc"), ChannelName("ab", "c"));
    EXPECT_NE(ChannelNameHash{}(ChannelName("a", "bc")), ChannelNameHash{}(ChannelName("ab", "c")));
}

TEST(LabeledChannel, NamesRoundTripInOrder) {
    EXPECT_EQ(labeled_channel_name(LabeledChannel::Speed), "Speed");
    EXPECT_EQ(labeled_channel_name(LabeledChannel::VerticalG), "VerticalG");
    EXPECT_EQ(labeled_channel_of(OptionalRole::Clutch), LabeledChannel::Clutch);
    EXPECT_EQ(labeled_channel_of(OptionalRole::YawRate), LabeledChannel::YawRate);
    EXPECT_EQ(labeled_channel_of(OptionalRole::LateralG), LabeledChannel::LateralG);
}

TEST(MandatoryChannelNames, ClearingAMandatorySlotIsRefusedAndKeepsTheName) {
    auto names = MandatoryChannelNames::for_system("csv");
    auto result = names.set(LabeledChannel::Distance, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "Distance requires a channel");
    EXPECT_EQ(names.distance(), ChannelName("csv", "distance"));

    ASSERT_TRUE(names.set(LabeledChannel::Gear, ChannelName("csv", "gear")));
    // An optional slot, unlike a mandatory one, accepts nullopt and is empty afterwards.
    EXPECT_TRUE(names.set(LabeledChannel::Gear, std::nullopt));
    EXPECT_FALSE(names.get(LabeledChannel::Gear));
}

TEST(MandatoryChannelNames, NamesListsFilledSlotsInSlotOrder) {
    auto names = MandatoryChannelNames::for_system("x");
    ASSERT_TRUE(names.set(LabeledChannel::VerticalG, ChannelName("x", "vg")));
    ASSERT_TRUE(names.set(LabeledChannel::Throttle, ChannelName("x", "thr")));
    const auto list = names.names();
    // Five mandatory names plus the two set above. Throttle comes before VerticalG although it was
    // set later.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[4], ChannelName("x", "distance"));
    EXPECT_EQ(list[5], ChannelName("x", "thr"));
    EXPECT_EQ(list[6], ChannelName("x", "vg"));
    EXPECT_EQ(MandatoryChannelNames::field_name(LabeledChannel::SteeringAngle), "steering_angle");
}

}  // namespace
}  // namespace kelvanor::telemetry

#include "telemetry-lib/telemetry_files/date_time.hpp"
#include "telemetry-lib/telemetry_files/telemetry_source.hpp"

namespace kelvanor::telemetry {
namespace {

TEST(TelemetrySource, SavedNames) {
    EXPECT_EQ(telemetry_source_name(TelemetrySource::Kln), "KLN");
    EXPECT_EQ(telemetry_source_name(TelemetrySource::Other), "Other");
    EXPECT_EQ(telemetry_source_name(TelemetrySource::Lmu), "LMU");
    EXPECT_FALSE(telemetry_source_from_index(7));
}

TEST(DateTime, CalendarArithmetic) {
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    // 30 years of 365 days, 7 leap days and the 60 days of January and February 2000 make 10950 +
    // 7 + 60 = 11017.
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(civil_from_days(11017), (DateTime{2000, 3, 1, 0, 0}));
    const DateTime leap{2024, 2, 28, 86000, 0};
    // 86000 s plus 1000 s is 87000 s, which is 600 s past the 86400 of a day, and 2024 has a 29
    // February to land on.
    EXPECT_EQ(leap.plus_milliseconds(1000000), (DateTime{2024, 2, 29, 600, 0}));
    EXPECT_EQ((DateTime{2024, 1, 1, 0, 0}).plus_milliseconds(-1),
              (DateTime{2023, 12, 31, 86399, 999000000}));
    EXPECT_LT((DateTime{2024, 1, 1, 5, 0}), (DateTime{2024, 1, 1, 5, 1}));
}

}  // namespace
}  // namespace kelvanor::telemetry
