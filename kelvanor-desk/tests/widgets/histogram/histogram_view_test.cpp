// The histogram view's trace follows its saved channel: another display unit or smoothing is
// drawn by the trace from the next frame on, as another channel is.

#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk::widgets {
namespace {

namespace wr = application::records::widgets;

// Checks that a histogram view hands changes of its saved form on to its trace. The settings,
// selected laps, track state and cursor are installed in the app before the view is created. One
// view then takes three edits in turn, and after each the trace's style is compared with the
// edited form. The edits add up, since each starts from the view's current saved form: the bucket
// count edit must keep the smoothing of 0.5 and the unit set before it.
TEST(HistogramView, TheTraceFollowsTheChannelsUnitAndSmoothing) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    install_interaction_changes(app);
    install_lap_data_updates(app);
    app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
    install_selected_laps(app);
    install_track_state(app);
    install_cursor(app);
    PersistedHistogramWidget saved;
    saved.channel.channel = telemetry::scripting::Channel(telemetry::ChannelName{"", "Speed"});
    const auto view = HistogramView::create(app, saved);
    const std::vector<std::pair<const char*, std::function<void(PersistedHistogramWidget&)>>>
        edits = {
            {"smoothing", [](PersistedHistogramWidget& w) { w.channel.smoothness = 0.5; }},
            {"display unit",
             [](PersistedHistogramWidget& w) {
                 w.channel.display_unit_override = telemetry::ConcreteUnit::parse("mph");
             }},
            {"bucket count", [](PersistedHistogramWidget& w) { w.buckets = 32; }},
        };
    for (const auto& [name, edit] : edits) {
        app.update(view, [&](HistogramView& v, kui::Context<HistogramView>&) {
            (void)v.data_snapshot(app);
            // The snapshot taken just before lets the edit meet a view that has already worked
            // from the old form.
            PersistedHistogramWidget edited = v.saved();
            edit(edited);
            v.set_saved(edited, app);
            (void)v.data_snapshot(app);
            // A failed assertion leaves only this lambda, so the loop still goes on to the next
            // edit.
            ASSERT_TRUE(v.trace()) << name;
            const auto drawn = v.trace()->style_snapshot();
            EXPECT_EQ(drawn.smoothness, edited.channel.smoothness) << name;
            EXPECT_EQ(drawn.display_unit_override, edited.channel.display_unit_override) << name;
        });
    }
}

}  // namespace
}  // namespace kelvanor::desk::widgets
