// The channel settings row names its unit select and slider by the channel: "none" without one,
// the same text for the same channel, another text for another channel, so a new channel gets
// fresh controls.

#include "kelvanor-desk/widgets/channel_settings_row.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

TEST(ChannelSettingsRow, ControlsAreNamedByTheChannel) {
    const ts::Channel speed(ts::BaseChannel::Speed);
    const ts::Channel throttle(ts::MandatoryChannel::Throttle);
    EXPECT_EQ(channel_id_text(std::nullopt), "none");
    EXPECT_EQ(channel_id_text(speed), channel_id_text(ts::Channel(ts::BaseChannel::Speed)));
    EXPECT_NE(channel_id_text(speed), channel_id_text(throttle));
    EXPECT_NE(channel_id_text(speed), "none");
}

TEST(ChannelSettingsRow, RecordSettersDropAUnitOnlyWithAnotherChannel) {
    application::records::plot::PersistedTelemetryPlotChannel record;
    record.channel = ts::Channel(ts::BaseChannel::Speed);
    record.display_unit_override =
        telemetry::ConcreteUnit::canonical_of(telemetry::CanonicalUnit::Speed);
    const ChannelRowSetters setters =
        record_setters([&](const ChannelRecordEdit& edit, kui::App&) { edit(record); });
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    setters.channel(ts::Channel(ts::BaseChannel::Speed), app);
    EXPECT_TRUE(record.display_unit_override) << "the channel it has";
    setters.smoothness(0.5, app);
    EXPECT_EQ(record.smoothness, 0.5);
    setters.channel(ts::Channel(ts::MandatoryChannel::Throttle), app);
    EXPECT_FALSE(record.display_unit_override);
    EXPECT_EQ(record.channel, ts::Channel(ts::MandatoryChannel::Throttle));
}

}  // namespace
}  // namespace kelvanor::desk
