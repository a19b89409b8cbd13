// A widget hears of a lap's new data through its traces and its own reads of the laps: it draws
// again for a lap its traces draw or it lists itself, and any other lap leaves it alone.

#include <gtest/gtest.h>

#include <chrono>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"
#include "support/plot_page_window.hpp"
#include "support/test_app.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/entity_revisions.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
using telemetry::scripting::BaseChannel;

template <class View>
void expect_draws_again_only_for_its_laps(const char* widget,
                                          kui::Entity<View> (*create)(kui::App&)) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    const traces::test::RealLaps run = traces::test::amg_laps();
    // One lap is drawn and the other is not, so the recording must hold at least two.
    ASSERT_GE(run.laps.size(), 2U);
    const auto outing = testing::select_recorded_laps(app, {run.laps[0]});
    const auto drawn = outing.read(app).laps.at(0);
    // Created under the same outing's id but left out of the selection, so it differs from the
    // drawn lap in just the way the test is about.
    const auto undrawn = create_outing_lap(app, run.laps[1], outing.id());
    // Created once the laps and the selection are in place, then run until idle, so the work of
    // setting up is not mistaken for a reaction to a change.
    const kui::Entity<View> view = create(app);
    test.run_until_parked();
    // Before and after are equal, so the change rewrites a stretch of the lap without making it
    // longer. The growing-lap helper below uses ranges whose end moves.
    const LapChangeRange whole{.start = 0, .end = 10, .before = 10, .after = 10, .kind = 1};
    (void)kui::entity_revision(app, view);
    // Returns how far the view's revision moved because of one change. Pending work is run off
    // before the first reading, so it is not counted, and again before the second, so that a
    // notice still queued is not missed.
    const auto notifies_of = [&](const kui::Entity<RevisionedLap>& lap,
                                 const telemetry::LapPtr& data) {
        test.run_until_parked();
        const std::uint64_t before = kui::entity_revision(app, view);
        // The laps are replaced with the data they already hold, so a redraw follows from the
        // notice of the change and not from different samples.
        replace_lap(app, lap, data, whole);
        test.run_until_parked();
        return kui::entity_revision(app, view) - before;
    };
    EXPECT_EQ(notifies_of(undrawn, run.laps[1]), 0U) << widget << ": a lap it does not draw";
    // Also guards the zero above: a view that reacted to nothing would pass the first check and
    // fail this one.
    EXPECT_GT(notifies_of(drawn, run.laps[0]), 0U) << widget << ": the lap it draws";
}

TEST(WidgetLapChange, AValueHistogramOrScatterWidgetDrawsAgainOnlyForTheLapsItsTracesDraw) {
    // The view type is named because it cannot be deduced from a lambda. The lambda captures
    // nothing, which lets it convert to the plain function pointer the helper takes.
    expect_draws_again_only_for_its_laps<widgets::ValueWidgetView>("value", [](kui::App& app) {
        wr::PersistedValueWidget saved;
        saved.channel.channel = BaseChannel::Speed;
        return widgets::ValueWidgetView::create(app, saved);
    });
    expect_draws_again_only_for_its_laps<widgets::HistogramView>("histogram", [](kui::App& app) {
        wr::PersistedHistogramWidget saved;
        saved.channel.channel = BaseChannel::Speed;
        return widgets::HistogramView::create(app, saved);
    });
    expect_draws_again_only_for_its_laps<widgets::ScatterView>("scatter", [](kui::App& app) {
        wr::SavedScatterWidget saved;
        // The scatter's channels are optional and empty at first, so each is emplaced before its
        // channel is set.
        saved.x_channel.emplace().channel = BaseChannel::Speed;
        saved.y_channel.emplace().channel = telemetry::scripting::MandatoryChannel::Throttle;
        // Built as a page's change builds it, its traces at once.
        return widgets::ScatterView::create_built(
            app, saved, std::make_shared<traces::AppTraceEnvironment>(app), std::nullopt,
            std::nullopt);
    });
}

// A lap still being recorded grows by a few samples at a time: a widget drawing it takes the new
// samples into its trace in place, without computing the lap again, and draws again.
template <class View>
void expect_takes_a_growing_lap_in_place(
    const char* widget, kui::Entity<View> (*create)(kui::App&),
    const std::optional<traces::ChannelTrace>& (*trace_of)(const View&)) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    const traces::test::RealLaps run = traces::test::amg_laps();
    ASSERT_FALSE(run.laps.empty());
    // Makes a live lap of a given length by copying the recorded one and moving its end. The end
    // is the position of the last sample, hence the minus one: 500 samples end at start + 499. The
    // copy keeps the fixture's lap unchanged for later cuts.
    const auto cut = [&](std::uint64_t samples) {
        auto lap = std::make_shared<telemetry::Lap>(*run.laps[0]);
        lap->end = lap->start + static_cast<double>(samples - 1);
        return telemetry::LapPtr(lap);
    };
    // Uses the recorded lap's own track, so that the current track and the live lap agree.
    track_state::set_track(CurrentTrack{.track = run.laps[0]->track()}, false, true, app);
    const auto outing = app.new_entity_with(LoadedOuting{.name = "live"});
    const auto live = create_outing_lap(app, cut(500), outing.id());  // not complete: live
    // The outing's list is set to this one lap before the lap is selected through a handle that
    // names both.
    app.update(outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.laps = {live}; });
    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        select_lap(s, cx, LapHandle::of_lap(live, outing), 0);
    });
    // Comes after the selection, so the view starts out with the live lap and computes it once.
    const kui::Entity<View> view = create(app);
    test.run_until_parked();
    // A reference into the view, not a copy: the loop reads the counter through it after each
    // change and must see the current value.
    const auto& trace = trace_of(view.read(app));
    ASSERT_TRUE(trace) << widget;
    // A trace still loading could start or finish its first computation during the loop, and the
    // comparison of counters would then say nothing about growth.
    ASSERT_FALSE(trace->loading()) << widget;
    ASSERT_GT(trace->computations_started(), 0U) << widget << ": the lap was computed once";
    std::uint64_t samples = 500;
    // Three rounds, so that growth on top of an earlier growth is covered: the lap goes from 500
    // to 560, 620 and 680 samples.
    for (int step = 0; step < 3; ++step) {
        const std::uint64_t started = trace->computations_started();
        const std::uint64_t drawn = kui::entity_revision(app, view);
        // The range names just the new tail. In the first round it runs from 500 to 560, with a
        // length of 500 before and 560 after, which matches the lap passed beside it.
        replace_lap(app, live, cut(samples + 60),
                    {.start = samples,
                     .end = samples + 60,
                     .before = samples,
                     .after = samples + 60,
                     .kind = 0});
        samples += 60;
        test.run_until_parked();
        // This check and the next belong together. An unchanged counter alone would also fit a
        // widget that missed the change; the higher revision shows that the samples were noticed.
        EXPECT_EQ(trace->computations_started(), started) << widget << ": taken in place";
        EXPECT_GT(kui::entity_revision(app, view), drawn) << widget << ": drawn again";
    }
}

// The accessors spell out a reference as their return type. A lambda would otherwise return a copy
// of the trace, whose counter stays behind, and would not convert to the helper's function
// pointer.
TEST(WidgetLapChange, AValueOrScatterWidgetTakesAGrowingLiveLapInPlace) {
    expect_takes_a_growing_lap_in_place<widgets::ValueWidgetView>(
        "value",
        [](kui::App& app) {
            wr::PersistedValueWidget saved;
            saved.channel.channel = BaseChannel::Speed;
            return widgets::ValueWidgetView::create(app, saved);
        },
        [](const widgets::ValueWidgetView& v) -> const auto& { return v.trace(); });
    // Only the X trace is watched here.
    expect_takes_a_growing_lap_in_place<widgets::ScatterView>(
        "scatter",
        [](kui::App& app) {
            wr::SavedScatterWidget saved;
            saved.x_channel.emplace().channel = BaseChannel::Speed;
            saved.y_channel.emplace().channel = telemetry::scripting::MandatoryChannel::Throttle;
            return widgets::ScatterView::create_built(
                app, saved, std::make_shared<traces::AppTraceEnvironment>(app), std::nullopt,
                std::nullopt);
        },
        [](const widgets::ScatterView& v) -> const auto& { return v.x_trace(); });
}

// A widget's script channel takes a lap's new data at most once a second: the first change
// computes the lap again at once, a second within the second is held back for later.
TEST(WidgetLapChange, AWidgetsScriptChannelComputesALapAgainAtMostOnceASecond) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    const traces::test::RealLaps run = traces::test::amg_laps();
    ASSERT_FALSE(run.laps.empty());
    const auto outing = testing::select_recorded_laps(app, {run.laps[0]});
    const auto drawn = outing.read(app).laps.at(0);
    // Doubles the speed sample by sample: a speed of 50 is emitted as 100 at the same time. Being
    // a script is what brings the channel under the hold; the plain channels above take changes at
    // once.
    const std::string source =
        "return { name = 'boost', inputs = { { name = 'v', kind = 'channel', default = { "
        "predefined = 'speed' } } }, on_sample = function(s, sample, emit) emit({ timestamp = "
        "sample.time, value = sample.channels.v * 2 }) end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(meta);
    wr::PersistedValueWidget saved;
    // The parsed declaration is reached through two dereferences, the result and what it holds, so
    // the ASSERT above has to come first.
    saved.channel.channel = telemetry::scripting::MathChannel::scripted(
        telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source, "boost.luau"));
    const auto view = widgets::ValueWidgetView::create(app, saved);
    test.run_until_parked();
    const auto& trace = view.read(app).trace();
    ASSERT_TRUE(trace);
    const LapChangeRange whole{.start = 0, .end = 10, .before = 10, .after = 10, .kind = 1};
    // Returns the running total, not a difference. The first result is therefore compared with the
    // count before any change, and the second with the first.
    const auto computations_after_change = [&] {
        replace_lap(app, drawn, run.laps[0], whole);
        test.run_until_parked();
        return trace->computations_started();
    };
    const std::uint64_t before = trace->computations_started();
    // Read before the first change, so the measured time covers both changes and can only
    // overstate the gap between them. The limit of 900 ms stays below the full second; past it the
    // test is skipped, after the check of the first change has already run.
    const auto started = std::chrono::steady_clock::now();
    const std::uint64_t first = computations_after_change();
    EXPECT_GT(first, before) << "the first change computes the lap again";
    const std::uint64_t second = computations_after_change();
    // The hold lasts a second of the real clock, which a machine under load may use up.
    if (std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(900))
        GTEST_SKIP() << "the two changes came more than a second apart";
    EXPECT_EQ(second, first) << "a second one within the second waits";
    // The held change is not dropped: the trace still has a retry waiting for it.
    EXPECT_TRUE(trace->retry_pending());
}

// The track map draws the paths of the selected laps and a table of the selected laps lists
// them, whether or not a trace draws them: a lap that is not selected leaves them alone.
TEST(WidgetLapChange, ATrackMapOrSelectedLapsTableDrawsAgainOnlyForSelectedLaps) {
    // No channel is set on the map and no metric on the table, so a redraw has to come from the
    // widgets' own reading of the selected laps.
    expect_draws_again_only_for_its_laps<widgets::TrackMapView>("track map", [](kui::App& app) {
        return widgets::TrackMapView::create(app, wr::PersistedTrackMapWidget{});
    });
    expect_draws_again_only_for_its_laps<widgets::TableView>("table", [](kui::App& app) {
        wr::PersistedTableWidget saved;
        saved.scope = wr::TableLapScope::selected;
        return widgets::TableView::create(app, saved);
    });
}

// A stint and a table of all laps list the laps of the outings the files panel shows: a lap of
// an outing the panel does not show leaves them alone.
template <class View>
void expect_draws_again_only_for_listed_outings(const char* widget,
                                                kui::Entity<View> (*create)(kui::App&)) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    const traces::test::RealLaps run = traces::test::amg_laps();
    ASSERT_GE(run.laps.size(), 2U);
    // The lap is recorded and selected as in the first helper. What matters here is that its
    // outing also goes into the files panel below.
    const auto listed = testing::select_recorded_laps(app, {run.laps[0]});
    const auto panel = create_files_panel(app);
    app.update(panel,
               [&](FilesPanel& p, kui::Context<FilesPanel>& cx) { add_outing(p, cx, listed); });
    // Exists in the app but is not added to the panel; that is the one thing that sets its lap
    // apart for this test.
    const auto unlisted = app.new_entity_with(LoadedOuting{.name = "other"});
    const auto other_lap = create_outing_lap(app, run.laps[1], unlisted.id());
    const auto listed_lap = listed.read(app).laps.at(0);
    const kui::Entity<View> view = create(app);
    const LapChangeRange whole{.start = 0, .end = 10, .before = 10, .after = 10, .kind = 1};
    // Measures as the first helper does: settle, read the revision, replace the lap, settle and
    // take the difference.
    const auto redraws_for = [&](const kui::Entity<RevisionedLap>& lap,
                                 const telemetry::LapPtr& data) {
        test.run_until_parked();
        const std::uint64_t before = kui::entity_revision(app, view);
        replace_lap(app, lap, data, whole);
        test.run_until_parked();
        return kui::entity_revision(app, view) - before;
    };
    EXPECT_EQ(redraws_for(other_lap, run.laps[1]), 0U)
        << widget << ": a lap of an outing not shown";
    // Shows that the view does react, so the zero above is not the silence of a view that ignores
    // all changes.
    EXPECT_GT(redraws_for(listed_lap, run.laps[0]), 0U) << widget << ": a lap of a shown outing";
}

TEST(WidgetLapChange, AStintOrAllLapsTableDrawsAgainOnlyForLapsOfShownOutings) {
    expect_draws_again_only_for_listed_outings<widgets::StintView>("stint", [](kui::App& app) {
        return widgets::StintView::create(app, wr::PersistedStintWidget{});
    });
    // The same table view as in the test before, where the scope was the selected laps. The scope
    // alone moves its interest from the selection to the outings in the panel.
    expect_draws_again_only_for_listed_outings<widgets::TableView>("table", [](kui::App& app) {
        wr::PersistedTableWidget saved;
        saved.scope = wr::TableLapScope::all;
        return widgets::TableView::create(app, saved);
    });
}

}  // namespace
}  // namespace kelvanor::desk
