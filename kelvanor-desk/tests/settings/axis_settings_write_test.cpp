/*
 * Writes settings to one axis of a live plot through apply_axis_settings and reads them back from
 * the plot. PlotRig builds an app with the globals installed before the plot, then a plot with a
 * single axis found by its id. One test writes a full set of values and expects the plot's
 * observers to hear of it. The other makes one bad edit at a time and expects the refusal text and
 * an unchanged axis.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/settings/axis_settings_write.hpp"
#include "support/test_app.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::records::plot::AxisReferenceLine;
using application::records::plot::AxisSettings;

// Members initialise in declaration order: app refers into test, and make() uses both app and
// environment, so plot has to stay last.
struct PlotRig {
    kui::TestApp test;
    kui::App& app = test.app();
    std::shared_ptr<traces::test::FakeEnvironment> environment =
        std::make_shared<traces::test::FakeEnvironment>();
    kui::Entity<TelemetryPlot> plot = make();

    kui::Entity<TelemetryPlot> make() {
        // A plot follows the app's cursor.
        install_interaction_changes(app);
        app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        install_cursor(app);
        application::records::workspace_document::PersistedTelemetryPlot record;
        application::records::plot::PersistedTelemetryPlotAxis axis;
        axis.name = "Speed";
        record.axes.push_back(axis);
        return TelemetryPlot::create(app, record, environment);
    }
    // Reads the axis afresh from the plot on each call, so a test sees what the last write left
    // there.
    const axis::TelemetryPlotAxis& axis() { return plot.read(app).axes().front().axis; }
    application::Uuid axis_id() { return axis().id(); }
};

TEST(AxisSettingsWrite, TheAxisTakesEveryValueAndItsLines) {
    PlotRig rig;
    AxisSettings settings = rig.axis().settings();
    settings.name = "Speed (km/h)";
    settings.min = 40;
    settings.min_auto = false;
    settings.max = 300;
    settings.max_auto = false;
    settings.step = 20;
    settings.axis_values = true;
    settings.reference_lines = {AxisReferenceLine{.value = 100, .unit = {}, .label = "Limit"}};
    int notified = 0;
    // The returned handle is kept in a named variable so that the observation lasts until the test
    // ends.
    const auto observed = rig.app.observe(
        rig.plot, [&](const kui::Entity<TelemetryPlot>&, kui::App&) { ++notified; });
    const auto applied = apply_axis_settings(rig.plot, rig.axis_id(), settings, false, rig.app);
    ASSERT_TRUE(applied) << applied.error().message;
    EXPECT_EQ(rig.axis().settings(), settings);
    // Lets the app's pending work run first, since the observer's count is checked only after it.
    rig.test.run_until_parked();
    EXPECT_GE(notified, 1) << "the plot redraws";
}

TEST(AxisSettingsWrite, RefusedSettingsLeaveTheAxisExactlyAsItWas) {
    struct Case {
        std::string name;
        // Makes one edit to settings already known to be accepted, so the refusal can come only
        // from that edit.
        std::function<void(AxisSettings&)> edit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a label with a control character",
         [](AxisSettings& s) { s.name = std::string("Spe") + char(1) + "ed"; },
         "Axis labels must be at most 256 bytes without control characters."},
        {"limits the wrong way round",
         [](AxisSettings& s) { s.min = 5, s.max = 1, s.min_auto = false, s.max_auto = false; },
         "The maximum must exceed the minimum."},
        {"a colour past the palette", [](AxisSettings& s) { s.color_index = 99; },
         "Color index exceeds palette capacity."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotRig rig;
        AxisSettings valid = rig.axis().settings();
        // With both limits automatic the baseline holds no fixed range. The second case then turns
        // both off and sets 5 to 1, which is refused.
        valid.min_auto = valid.max_auto = true;
        ASSERT_TRUE(apply_axis_settings(rig.plot, rig.axis_id(), valid, false, rig.app));
        // Taken after the accepted write, so the last comparison would show even a partly applied
        // refusal.
        const AxisSettings before = rig.axis().settings();
        AxisSettings settings = before;
        c.edit(settings);
        const auto applied = apply_axis_settings(rig.plot, rig.axis_id(), settings, true, rig.app);
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error().message, c.message);
        EXPECT_EQ(rig.axis().settings(), before);
    }
    PlotRig rig;
    // A fresh random id matches no axis of the plot, so the write is refused even though the
    // settings are plain defaults.
    const auto gone =
        apply_axis_settings(rig.plot, application::Uuid::random_v4(), {}, false, rig.app);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, axis_gone_text);
}

}  // namespace
}  // namespace kelvanor::desk
