// A widget slot's trace built for a structural command: it takes the one-time synchronisation
// its widget kind asks for, and a widget that does not draw the selected laps draws exactly the
// captured ones. It is built without loading anything.
#include "kelvanor-desk/root/widget_channel_trace.hpp"

#include <gtest/gtest.h>

#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk::root {
namespace {

using traces::SettingsSync;
using traces::TraceLap;

// The presentation context a trace reads, with no laps of its own.
class ContextOnly final : public traces::TraceEnvironment {
  public:
    std::vector<TraceLap> selected_laps() const override { return {}; }
    std::optional<TraceLap> reference_lap() const override { return reference; }
    telemetry::LapAxis x_axis() const override { return telemetry::LapAxis::Time; }
    settings_units::UnitSet unit_system() const override {
        return settings_units::UnitSet::Imperial;
    }
    std::optional<traces::LapData> read_lap(const TraceLap&) const override { return std::nullopt; }
    traces::LapAlignment alignment(const TraceLap&) const override { return {}; }
    std::uint64_t now_ms() const override { return 0; }
    void request_redraw() override {}

    std::optional<TraceLap> reference = TraceLap{.identity = 99};
};

TEST(BuildWidgetChannelTrace, TakesTheSlotsSynchronisationAndTheCapturedLapsItsScopeDraws) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    ContextOnly environment;
    const testing::FixtureOuting outing = testing::make_outing(app, "Outing", {11, 12, 13});
    ChannelConstructionInputs captured;
    for (std::size_t lap : {2U, 0U})
        captured.laps.push_back({.lap = outing.handle(lap), .data_identity = lap});
    const std::vector<TraceLap> captured_laps = {{.identity = outing.handle(2).id()},
                                                 {.identity = outing.handle(0).id()}};
    application::records::plot::PersistedTelemetryPlotChannel slot;
    slot.smoothness = 0.25;

    struct Case {
        const char* name;
        std::uint8_t settings_sync;
        ConstructionLapScope scope;
        bool with_inputs;
        SettingsSync synced;  // none: neither was taken
        bool draws_captured;
    };
    const auto selected = ConstructionLapScope::selected;
    const auto all = ConstructionLapScope::all_loaded_outings;
    const Case cases[] = {
        {"byte 0 takes none", 0, selected, true, SettingsSync::none, false},
        {"byte 1 takes the first", 1, selected, true, SettingsSync::first, false},
        {"byte 2 takes the second", 2, selected, true, SettingsSync::second, false},
        {"byte 255 takes the second", 255, selected, true, SettingsSync::second, false},
        {"every loaded outing draws the captured laps", 1, all, true, SettingsSync::first, true},
        {"nothing captured keeps the laps open", 0, all, false, SettingsSync::none, false},
    };
    for (const Case& c : cases) {
        const std::optional<ChannelConstructionInputs> inputs =
            c.with_inputs ? std::optional(captured) : std::nullopt;
        const traces::ChannelTrace trace =
            build_widget_channel_trace(inputs, slot, c.settings_sync, c.scope, environment, app);
        EXPECT_EQ(trace.settings_synced(SettingsSync::first), c.synced == SettingsSync::first)
            << c.name;
        EXPECT_EQ(trace.settings_synced(SettingsSync::second), c.synced == SettingsSync::second)
            << c.name;
        // A widget of every loaded outing starts from the captured laps and goes on following
        // the outings, so its laps are not pinned.
        EXPECT_FALSE(trace.fixed_laps()) << c.name;
        if (c.draws_captured) {
            EXPECT_EQ(trace.laps(), traces::DrawnLaps::All) << c.name;
            EXPECT_EQ(trace.extra_laps(), captured_laps) << c.name;
        } else {
            EXPECT_TRUE(trace.extra_laps().empty()) << c.name;
        }
        // One generation per synchronisation.
        EXPECT_EQ(trace.generation(), c.synced == SettingsSync::none ? 0U : 1U) << c.name;
        EXPECT_EQ(trace.unit_system(), settings_units::UnitSet::Imperial) << c.name;
        EXPECT_EQ(trace.reference_lap(), environment.reference) << c.name;
        EXPECT_EQ(trace.style_snapshot().smoothness, 0.25) << c.name;
        EXPECT_TRUE(trace.suspended()) << c.name;
        EXPECT_EQ(trace.computations_started(), 0U) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk::root
