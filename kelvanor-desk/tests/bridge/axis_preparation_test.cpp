// A plot axis change prepared step by step on the UI thread and committed in place: the plot
// keeps its other axes, an axis that comes back is built trace by trace before it is shown, and
// what the preparation still holds is released one trace at a time.
#include "kelvanor-desk/root/axis_preparation.hpp"

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/layout_feature.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/structural/plot_axes.hpp"
#include "kelvanor-desk/root/lap_alignment_guard.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeskBridgeWindow;

// The Basic Telemetry page; its first plot (one axis with traces) is the one changed.
struct PreparedAxesWindow : DeskBridgeWindow {
    PreparedAxesWindow() { add_page_change_adapter(app); }
    structural::PlotAxesFeature feature;

    const PageRow& first_plot_row() {
        for (const PageRow& row : page(0).read(app).rows) {
            if (row.kind == RowKind::Plot)
                return row;
        }
        throw std::runtime_error("no plot row");
    }
    kui::Entity<TelemetryPlot> plot() {
        return *first_plot_row().plot.view.downcast<TelemetryPlot>();
    }
    std::string plot_id() { return first_plot_row().id.to_string(); }
    std::vector<application::Uuid> axis_ids() {
        std::vector<application::Uuid> ids;
        for (const PlotAxisTraces& axis : plot().read(app).axes())
            ids.push_back(axis.axis.id());
        return ids;
    }
    application::UiCommitRequest request(application::ChangeOutcome staged) {
        EXPECT_TRUE(staged) << staged.error().message;
        return {.feature = "plot_axes",
                .operation = "recover",
                .expected_revision = document("workspace")["revision"].get<std::uint64_t>(),
                .prepared = std::move(*staged)};
    }
    application::UiCommitRequest recovery(const Json& recorded) {
        return request(feature.recover(
            published(), {.feature = "plot_axes", .recorded = recorded, .attached = {}}));
    }
    // Advances the preparation until it may commit; the number of steps it took, or the refusal.
    std::expected<int, std::string> prepare(UiPreparation& preparation) {
        for (int steps = 1; steps < 200; ++steps) {
            auto advanced = app.update_window(handle, [&](kui::Window& window, kui::App& a) {
                return preparation.advance(window, a);
            });
            if (advanced->final)
                return std::unexpected(advanced->final->error ? advanced->final->error->message
                                                              : "final");
            if (advanced->ready)
                return steps;
            test_app.run_until_parked();
            test_app.advance_clock(std::chrono::milliseconds(5));
        }
        return std::unexpected("never ready");
    }
    UiCommitStep commit(UiPreparation& preparation, const application::UiCommitRequest& request) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return preparation.commit(request, window, a);
        });
    }
};

TEST(AxisPreparation, AChangedAxisLeavesThePlotAndItsOtherAxesInPlace) {
    PreparedAxesWindow w;
    const kui::EntityId page = w.page(0).id();
    const kui::EntityId plot = w.plot().id();
    const auto traced_axis = w.axis_ids().at(0);
    const auto added = w.run(w.feature, "add", {{"target", w.plot_id()}, {"name", "Second"}});
    ASSERT_TRUE(added.ok()) << added.message();
    ASSERT_EQ(w.axis_ids().size(), 2U);
    EXPECT_EQ(w.page(0).id(), page);
    EXPECT_EQ(w.plot().id(), plot);
    const std::size_t traces = w.plot().read(w.app).axes()[0].traces.size();
    ASSERT_GT(traces, 0U);
    const std::uint64_t computed = w.plot().read(w.app).axes()[0].traces[0].computations_started();

    const auto reordered =
        w.run(w.feature, "reorder",
              {{"target", w.plot_id()},
               {"order", {w.axis_ids()[1].to_string(), traced_axis.to_string()}}});
    ASSERT_TRUE(reordered.ok()) << reordered.message();
    EXPECT_EQ(w.axis_ids()[1], traced_axis);
    EXPECT_EQ(w.plot().id(), plot);
    // The traced axis moved with its traces; none of them started over.
    EXPECT_EQ(w.plot().read(w.app).axes()[1].traces.size(), traces);
    EXPECT_EQ(w.plot().read(w.app).axes()[1].traces[0].computations_started(), computed);
}

TEST(AxisPreparation, AnUndoneRemovalIsBuiltTraceByTraceAndReleasedWhenAbandoned) {
    PreparedAxesWindow w;
    const auto traced_axis = w.axis_ids().at(0);
    const std::size_t traces = w.plot().read(w.app).axes()[0].traces.size();
    const auto removed = w.run(w.feature, "remove", {{"target", traced_axis.to_string()}});
    ASSERT_TRUE(removed.ok()) << removed.message();
    ASSERT_TRUE(w.axis_ids().empty());

    // The undo builds each trace (no lap is selected, so none loads) and then the axis.
    auto preparation = root::begin_axis_preparation(w.recovery(removed.summary["inverse"]));
    ASSERT_TRUE(preparation);
    auto& axes = dynamic_cast<root::AxisPreparation&>(**preparation);
    const auto steps = w.prepare(axes);
    ASSERT_TRUE(steps) << steps.error();
    EXPECT_EQ(*steps, static_cast<int>(traces) + 1);
    EXPECT_TRUE(axes.holds_built_axis());
    EXPECT_EQ(axes.pending_traces(), 0U);

    // Abandoned before its commit, it gives its traces back one per step, then the axis that
    // holds none.
    int releases = 0;
    while (axes.has_steps() && releases < 100) {
        axes.run_step(w.app);
        ++releases;
    }
    EXPECT_FALSE(axes.has_steps());
    EXPECT_EQ(releases, static_cast<int>(traces) + 1);
    EXPECT_TRUE(w.axis_ids().empty());

    // Committed, the axis returns with its identity and traces.
    auto again = root::begin_axis_preparation(w.recovery(removed.summary["inverse"]));
    ASSERT_TRUE(again);
    const auto request = w.recovery(removed.summary["inverse"]);
    ASSERT_TRUE(w.prepare(**again));
    const UiCommitStep committed = w.commit(**again, request);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    ASSERT_EQ(w.axis_ids(), std::vector<application::Uuid>{traced_axis});
    EXPECT_EQ(w.plot().read(w.app).axes()[0].traces.size(), traces);
    EXPECT_FALSE(w.plot().read(w.app).axes()[0].traces[0].staged());
}

TEST(AxisPreparation, AnyCommittedChangeBetweenStepsEndsThePreparation) {
    PreparedAxesWindow w;
    const auto traced_axis = w.axis_ids().at(0);
    const auto removed = w.run(w.feature, "remove", {{"target", traced_axis.to_string()}});
    ASSERT_TRUE(removed.ok()) << removed.message();
    const auto request = w.recovery(removed.summary["inverse"]);
    auto preparation = root::begin_axis_preparation(request);
    ASSERT_TRUE(preparation);
    auto first = w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        return (*preparation)->advance(window, a);
    });
    ASSERT_FALSE(first->final);

    ASSERT_TRUE(w.run(w.feature, "add", {{"target", w.plot_id()}, {"name", "Meanwhile"}}).ok());
    auto next = w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        return (*preparation)->advance(window, a);
    });
    ASSERT_TRUE(next->final && next->final->error);
    EXPECT_EQ(next->final->error->code, ErrorCode::conflict);
    EXPECT_EQ(next->final->error->message, "The object changed; inspect it before retrying.");
    // The refused commit leaves the plot as it was.
    const UiCommitStep refused = w.commit(**preparation, request);
    EXPECT_EQ(refused.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(w.axis_ids().size(), 1U);
}

TEST(AxisPreparation, ARemovedAxisIsHeldUntilReleased) {
    PreparedAxesWindow w;
    const auto traced_axis = w.axis_ids().at(0);
    const std::size_t traces = w.plot().read(w.app).axes()[0].traces.size();
    const auto request = w.request(w.feature.mutate(
        w.published(),
        {.feature = "plot_axes",
         .operation = "remove",
         .arguments = {{"target", traced_axis.to_string()},
                       {"expected_revision", w.document("workspace")["revision"]}}}));
    auto preparation = root::begin_axis_preparation(request);
    ASSERT_TRUE(preparation);
    auto& axes = dynamic_cast<root::AxisPreparation&>(**preparation);
    ASSERT_EQ(w.prepare(axes), 1);
    ASSERT_EQ(w.commit(axes, request).kind, UiCommitStep::Kind::committed);
    EXPECT_TRUE(w.axis_ids().empty());
    EXPECT_TRUE(axes.holds_released_axis());
    // Each trace goes in a step of its own, and the emptied axis in the next.
    int releases = 0;
    while (axes.has_steps() && releases < 100) {
        axes.run_step(w.app);
        EXPECT_EQ(axes.holds_released_axis(), releases < static_cast<int>(traces)) << releases;
        ++releases;
    }
    EXPECT_EQ(releases, static_cast<int>(traces) + 1);
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The inputs of a command's traces are captured once; a change of the x-axis or of the units
// afterwards makes them stale, and the comparison refuses with the page conflict.
TEST(ChannelConstructionInputs, AMovedAxisOrUnitSystemMakesThemStale) {
    DeskBridgeWindow w;
    std::optional<root::ChannelConstructionInputs> slot;
    ASSERT_TRUE(root::capture_or_verify_channel_construction_inputs(slot, w.app));
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->laps.empty());
    EXPECT_TRUE(root::channel_construction_inputs_current(*slot, w.app));
    EXPECT_TRUE(root::verify_channel_construction_inputs(slot, w.app));

    const auto cursor = w.app.global<CursorEntity>().entity;
    const CursorAxis captured = cursor.read(w.app).axis;
    w.app.update(cursor, [&](CursorState& state, CursorContext& cx) {
        set_axis(state, cx, captured == CursorAxis::time ? CursorAxis::distance : CursorAxis::time);
    });
    EXPECT_FALSE(root::channel_construction_inputs_current(*slot, w.app));
    const auto moved = root::capture_or_verify_channel_construction_inputs(slot, w.app);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message,
              "The page configuration changed. Inspect it before retrying this structural "
              "action.");
    w.app.update(cursor,
                 [&](CursorState& state, CursorContext& cx) { set_axis(state, cx, captured); });
    EXPECT_TRUE(root::verify_channel_construction_inputs(slot, w.app));

    const auto settings = w.app.global<AppSettingsEntity>().entity;
    const UnitSet units = settings.read(w.app).unit_set;
    w.app.update(settings, [&](AppSettings& state, kui::Context<AppSettings>& cx) {
        set_unit_set(state, cx, units == UnitSet::Metric ? UnitSet::Imperial : UnitSet::Metric);
    });
    EXPECT_FALSE(root::verify_channel_construction_inputs(slot, w.app));
    // Nothing captured is nothing to compare.
    EXPECT_TRUE(root::verify_channel_construction_inputs(std::nullopt, w.app));
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// Captured with one lap selected, inputs meet a selection grown past eight laps: the full check
// captures afresh and passes its busy refusal on, to be retried; the light check between a
// plot's steps only sees that they moved.
TEST(ChannelConstructionInputs, ASelectionGrownPastEightIsBusyToTheFullCheck) {
    DeskBridgeWindow w;
    const auto outing = testing::make_outing(w.app, "Outing", std::vector<std::size_t>(9, 11));
    w.app.update(*files_panel(w.app), [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        add_outing(state, cx, outing.outing);
    });
    const auto select = [&](std::size_t from, std::size_t to) {
        w.app.update(w.app.global<SelectedLapsEntity>().entity,
                     [&](SelectedLaps& laps, SelectionContext& cx) {
                         for (std::size_t lap = from; lap < to; ++lap)
                             select_lap(laps, cx, outing.handle(lap), ChangeOrigin{0});
                     });
        w.settle();
    };
    select(0, 1);
    std::optional<root::ChannelConstructionInputs> full;
    std::optional<root::ChannelConstructionInputs> light;
    ASSERT_TRUE(root::capture_or_verify_channel_construction_inputs(full, w.app));
    ASSERT_TRUE(root::capture_or_check_channel_construction_inputs(light, w.app));
    ASSERT_EQ(light->laps.size(), 1U);
    select(1, 9);
    const std::string too_many = "Select at most eight laps while adding a plot or widget.";
    const auto verified = root::capture_or_verify_channel_construction_inputs(full, w.app);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().code, ErrorCode::busy);
    EXPECT_EQ(verified.error().message, too_many);
    const auto at_commit = root::verify_channel_construction_inputs(full, w.app);
    ASSERT_FALSE(at_commit);
    EXPECT_EQ(at_commit.error().code, ErrorCode::busy);
    const auto checked = root::capture_or_check_channel_construction_inputs(light, w.app);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().code, ErrorCode::conflict);
}

// A widget drawing every loaded outing captures all their laps, past the eight a selection may
// hold, and whatever is selected; the selection's bound applies to the selected laps alone, and
// another loaded outing makes the first capture stale.
TEST(ChannelConstructionInputs, EveryLoadedOutingsLapsForAWidgetOfAllLaps) {
    DeskBridgeWindow w;
    using root::ConstructionLapScope;
    const auto load = [&](std::size_t laps) {
        auto outing = testing::make_outing(w.app, "Outing", std::vector<std::size_t>(laps, 11));
        w.app.update(*files_panel(w.app), [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing.outing);
        });
        w.settle();
        return outing;
    };
    const testing::FixtureOuting outing = load(9);
    const auto all =
        root::capture_channel_construction_inputs(w.app, ConstructionLapScope::all_loaded_outings);
    ASSERT_TRUE(all) << all.error().message;
    EXPECT_EQ(all->laps.size(), 9U);
    const auto selected = root::capture_channel_construction_inputs(w.app);
    ASSERT_TRUE(selected);
    EXPECT_TRUE(selected->laps.empty());

    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     for (std::size_t lap = 0; lap < 9; ++lap)
                         select_lap(laps, cx, outing.handle(lap), ChangeOrigin{0});
                 });
    const auto too_many = root::capture_channel_construction_inputs(w.app);
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error().code, ErrorCode::busy);
    EXPECT_EQ(too_many.error().message, "Select at most eight laps while adding a plot or widget.");
    std::optional<root::ChannelConstructionInputs> slot;
    ASSERT_TRUE(root::capture_or_verify_channel_construction_inputs(
        slot, w.app, ConstructionLapScope::all_loaded_outings));
    EXPECT_TRUE(root::channel_construction_inputs_current(
        *slot, w.app, ConstructionLapScope::all_loaded_outings));

    load(1);
    EXPECT_FALSE(root::channel_construction_inputs_current(
        *slot, w.app, ConstructionLapScope::all_loaded_outings));
    const auto moved = root::capture_or_verify_channel_construction_inputs(
        slot, w.app, ConstructionLapScope::all_loaded_outings);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, ErrorCode::conflict);
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// Laps are realigned only while the player is paused; a colour change never waits for it. Both
// are refused once the pages' layout moved on after the change was prepared.
TEST(LapAlignmentGuard, RealigningWaitsForPausedPlaybackAndAnUnchangedLayout) {
    DeskBridgeWindow w;
    namespace lp = application::records::lap_presentation;
    const lp::Patch colour{.color_index = 2};
    const lp::Patch shifted{.time_offset_seconds = 0.5};
    const std::uint64_t prepared = workspace_revision_now(w.app);
    EXPECT_TRUE(root::check_lap_alignment_guard(prepared, shifted, w.app));
    w.app.update(w.app.global<PlaybackControlsEntity>().entity,
                 [](PlaybackControls& controls, kui::Context<PlaybackControls>& cx) {
                     controls.playing = true;
                     cx.notify();
                 });
    EXPECT_TRUE(root::check_lap_alignment_guard(prepared, colour, w.app));
    const auto refused = root::check_lap_alignment_guard(prepared, shifted, w.app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::busy);
    EXPECT_EQ(refused.error().retry_after_ms, 250U);
    EXPECT_EQ(refused.error().message, "Pause playback before changing lap alignment.");

    // The page's rows reordered after the preparation: the layout check comes first, for
    // either patch.
    Json order = Json::array();
    for (const PageRow& row : w.page(0).read(w.app).rows)
        order.insert(order.begin(), row.id.to_string());
    const auto reordered =
        w.run(application::LayoutFeature{}, "reorder_rows",
              {{"target", w.page(0).read(w.app).id.to_string()}, {"order", order}});
    ASSERT_TRUE(reordered.ok()) << reordered.message();
    ASSERT_NE(workspace_revision_now(w.app), prepared);
    for (const lp::Patch& patch : {colour, shifted}) {
        const auto moved = root::check_lap_alignment_guard(prepared, patch, w.app);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().code, ErrorCode::conflict);
        EXPECT_EQ(moved.error().message, "The workspace changed during presentation preparation.");
        EXPECT_FALSE(moved.error().retry_after_ms);
    }
    EXPECT_TRUE(root::check_lap_alignment_guard(workspace_revision_now(w.app), colour, w.app));
}

}  // namespace
}  // namespace kelvanor::desk
