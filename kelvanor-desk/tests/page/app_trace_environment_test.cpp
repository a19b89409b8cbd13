// The program's trace environment reads the lap focus from the app's selection: the focused lap
// with its comparison offsets and the reference lap, or no focus with nothing selected.

#include "kelvanor-desk/page/app_trace_environment.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/traces/lap_focus_snapshot.hpp"
#include "support/plot_page_window.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/test_app.hpp"

namespace kelvanor::desk::traces {
namespace {

TEST(AppTraceEnvironment, TheLapFocusIsTheSelectionsFocusedLapWithItsOffsetsAndReference) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    ::kelvanor::desk::testing::install_plot_state(app);
    AppTraceEnvironment environment(app);
    EXPECT_EQ(environment.lap_focus().kind, LapFocusKind::none) << "nothing selected";

    const auto run = test::amg_laps();
    const auto outing = ::kelvanor::desk::testing::select_recorded_laps(app, run.laps);
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    const SelectedLaps& laps = selection.read(app);
    ASSERT_GE(laps.entries.size(), 2U);
    const LapHandle second = laps.entries[1].lap;
    app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
        ASSERT_TRUE(set_reference(s, cx, second, 0));
        set_presentation(s, cx, second.id(), s.find(second.id())->color_index, 0.25, 12.0);
    });

    const LapFocusSnapshot focus = environment.lap_focus();
    EXPECT_EQ(focus.kind, LapFocusKind::recorded_or_live);
    EXPECT_EQ(focus.focused.source.identity, second.id()) << "the reference is in focus";
    EXPECT_EQ(focus.focused.identity_first, static_cast<std::uint32_t>(second.id()));
    EXPECT_EQ(focus.focused.identity_second, static_cast<std::uint32_t>(second.id() >> 32));
    EXPECT_EQ(focus.focused.span, (LapAlignment{.time = 0.25, .distance = 12.0}));
    ASSERT_TRUE(focus.reference.has_value());
    EXPECT_EQ(focus.reference->source.identity, second.id());
}

// Reads held for a run of traces answer as the app does, and a change made once the last hold
// has ended is seen: nothing read while held outlives the hold.
TEST(AppTraceEnvironment, HeldReadsAnswerAsTheAppAndAreForgottenWhenTheLastHoldEnds) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    ::kelvanor::desk::testing::install_plot_state(app);
    AppTraceEnvironment environment(app);
    const auto run = test::amg_laps();
    (void)::kelvanor::desk::testing::select_recorded_laps(app, run.laps);
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    ASSERT_GE(selection.read(app).entries.size(), 2U);
    const TraceLap first{.kind = TraceLapKind::Recorded,
                         .identity = selection.read(app).entries[0].lap.id()};
    const std::vector<TraceLap> selected = environment.selected_laps();
    const std::optional<LapData> data = environment.read_lap(first);
    {
        const AppTraceEnvironment::HeldReads outer(environment);
        {
            const AppTraceEnvironment::HeldReads inner(environment);
            EXPECT_EQ(environment.selected_laps(), selected);
            const auto held = environment.read_lap(first);
            ASSERT_EQ(held.has_value(), data.has_value());
            if (held) {
                EXPECT_EQ(held->view, data->view);
                EXPECT_EQ(held->revision, data->revision);
            }
        }
        EXPECT_EQ(environment.selected_laps(), selected) << "still held by the outer hold";
    }
    app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
        deselect_lap(s, cx, first.identity, 0);
    });
    EXPECT_EQ(environment.selected_laps().size(), selected.size() - 1);
}

}  // namespace
}  // namespace kelvanor::desk::traces
