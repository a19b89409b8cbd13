// The program's trace environment reads the lap focus from the app's selection: the focused lap
// with its comparison offsets and the reference lap, or no focus with nothing selected.

#include "kelvanor-desk/page/app_trace_environment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "kelvanor-desk-model/lap_data/lap_handle.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/traces/lap_focus_snapshot.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "support/plot_page_window.hpp"
#include "support/test_app.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

// One set_reference call makes the second lap both the reference and the focused lap, so the two
// halves of the snapshot are checked against the same handle. The first check runs before any laps
// are selected, which gives the empty case.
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
    // The second entry is indexed next, so fewer than two laps must end the test here.
    ASSERT_GE(laps.entries.size(), 2U);
    // The handle is copied out before the update, because laps refers to the selection that the
    // update changes.
    const LapHandle second = laps.entries[1].lap;
    app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
        // A failed ASSERT inside a lambda returns from the lambda alone, so the offsets below
        // would stay unset and the test body would still go on to its own checks.
        ASSERT_TRUE(set_reference(s, cx, second, 0));
        // The lap's current color index is passed back in, so the call changes just the offsets:
        // 0.25 in time and 12.0 in distance.
        set_presentation(s, cx, second.id(), s.find(second.id())->color_index, 0.25, 12.0);
    });

    const LapFocusSnapshot focus = environment.lap_focus();
    EXPECT_EQ(focus.kind, LapFocusKind::recorded_or_live);
    EXPECT_EQ(focus.focused.source.identity, second.id()) << "the reference is in focus";
    // The 64-bit identity is carried as two 32-bit halves, low half first. An identity of
    // 0x0000000500000007 gives 7 here and 5 in identity_second.
    EXPECT_EQ(focus.focused.identity_first, static_cast<std::uint32_t>(second.id()));
    EXPECT_EQ(focus.focused.identity_second, static_cast<std::uint32_t>(second.id() >> 32));
    // Both offsets have exact binary values, so they can be compared without a tolerance.
    EXPECT_EQ(focus.focused.span, (LapAlignment{.time = 0.25, .distance = 12.0}));
    ASSERT_TRUE(focus.reference.has_value());
    EXPECT_EQ(focus.reference->source.identity, second.id());
}

// A jump into a lap puts the cursor in that lap, at the jump's lap time among the lap's own
// samples, until the cursor moves on.
TEST(AppTraceEnvironment, TheCursorStandsInTheLapItJumpedIntoUntilItMovesOn) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    ::kelvanor::desk::testing::install_plot_state(app);
    AppTraceEnvironment environment(app);
    const auto run = test::amg_laps();
    const auto outing = ::kelvanor::desk::testing::select_recorded_laps(app, run.laps);
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    ASSERT_GE(laps.entries.size(), 2U);
    // A TraceLap names its lap by kind and identity, both copied here, so the same value can be
    // asked about before the jump, after it and after the cursor has moved on.
    const TraceLap first{.kind = TraceLapKind::Recorded, .identity = laps.entries[0].lap.id()};
    const TraceLap second{.kind = TraceLapKind::Recorded, .identity = laps.entries[1].lap.id()};
    EXPECT_FALSE(environment.cursor_in_lap(first)) << "the cursor stands in no lap yet";

    const auto& cursor = app.global<CursorEntity>().entity;
    const double lap_time = 12.5;
    app.update(cursor, [&](CursorState& c, CursorContext& cx) {
        // The jump carries two separate numbers, 300.0 and the lap time 12.5. The checks below
        // take x from the cursor's value and the position from the lap time.
        jump_to_lap_point(c, cx, 300.0, first.identity, lap_time);
    });
    const auto data = environment.read_lap(first);
    ASSERT_TRUE(data && data->view);
    // The expected position comes from the lap's own view, looked up on the time axis whatever
    // axis the cursor is using. The environment must arrive at exactly this position, as the
    // comparison allows no tolerance.
    const auto position = data->view->position_at(telemetry::LapAxis::Time, lap_time);
    ASSERT_TRUE(position);
    const auto at = environment.cursor_in_lap(first);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->x, cursor.read(app).value);
    EXPECT_EQ(at->position, *position);
    EXPECT_FALSE(environment.cursor_in_lap(second)) << "another lap";

    // set_value moves the cursor without naming a lap, and that ends its tie to the lap it jumped
    // into.
    app.update(cursor, [](CursorState& c, CursorContext& cx) { set_value(c, cx, 100.0, 0); });
    EXPECT_FALSE(environment.cursor_in_lap(first)) << "moved on";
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
    // These two answers are read with no hold in place and serve as the baseline for the held
    // reads.
    const std::vector<TraceLap> selected = environment.selected_laps();
    const std::optional<LapData> data = environment.read_lap(first);
    {
        const AppTraceEnvironment::HeldReads outer(environment);
        {
            // Holds nest: the inner guard is destroyed at the end of its block while the outer one
            // is still alive, so the end of one hold need not be the end of holding.
            const AppTraceEnvironment::HeldReads inner(environment);
            EXPECT_EQ(environment.selected_laps(), selected);
            const auto held = environment.read_lap(first);
            // Once both reads are known to agree on having a value, a filled held also means a
            // filled data, which makes the data-> accesses below valid.
            ASSERT_EQ(held.has_value(), data.has_value());
            if (held) {
                EXPECT_EQ(held->view, data->view);
                EXPECT_EQ(held->revision, data->revision);
            }
        }
        EXPECT_EQ(environment.selected_laps(), selected) << "still held by the outer hold";
    }
    // The selection changes after both guards are gone. With two laps listed before, the next read
    // must list one, while an answer kept from the hold would still list two.
    app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
        deselect_lap(s, cx, first.identity, 0);
    });
    EXPECT_EQ(environment.selected_laps().size(), selected.size() - 1);
}

// A trace drawing every lap draws the all-lap groups in order: each enabled outing's laps
// with its optimal lap, then the global optimal lap, and finds each of them again to read its
// data. A disabled outing draws none of them.
TEST(AppTraceEnvironment, AllLapsAreTheOutingsLapsWithTheirOptimalLapsThenTheGlobalOne) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    ::kelvanor::desk::testing::install_plot_state(app);
    const auto panel = create_files_panel(app);
    // Creates an optimal lap entity and stores a default-constructed lap in it, since the test
    // needs its identity and place in the list, not its samples.
    const auto optimal_lap = [&] {
        auto entity = create_optimal_lap_entity(app);
        store_optimal_lap(app, entity, std::make_shared<const telemetry::OptimalLap>());
        return entity;
    };
    const auto run = test::amg_laps();
    const auto drawn = ::kelvanor::desk::testing::select_recorded_laps(app, run.laps);
    // The same recorded laps are loaded a second time as another outing. If its laps were listed
    // too, the result would be longer than expected even where the entries looked alike.
    const auto left_out = ::kelvanor::desk::testing::select_recorded_laps(app, run.laps);
    const auto drawn_optimal = optimal_lap();
    app.update(drawn, [&](LoadedOuting& o, auto&) { o.optimal = drawn_optimal; });
    app.update(left_out, [&](LoadedOuting& o, auto&) {
        o.optimal = optimal_lap();
        o.enabled = false;
    });
    app.update(panel, [&](FilesPanel& p, auto&) { p.outings = {drawn, left_out}; });
    store_optimal_lap(app, panel.read(app).global_optimal_lap,
                      std::make_shared<const telemetry::OptimalLap>());

    // The expected list is built by hand in drawing order. An outing of three laps gives five
    // identities: the three laps, the outing's optimal lap and the global one.
    std::vector<std::uint64_t> expected;
    for (const auto& lap : drawn.read(app).laps)
        expected.push_back(LapHandle::of_lap(lap, drawn).id());
    expected.push_back(LapHandle::of_optimal(drawn_optimal, drawn).id());
    // The global optimal lap belongs to no outing, so its handle is made with nullopt in the
    // outing's place.
    expected.push_back(
        LapHandle::of_optimal(panel.read(app).global_optimal_lap, std::nullopt).id());
    AppTraceEnvironment environment(app);
    std::vector<std::uint64_t> listed;
    for (const TraceLap& lap : environment.all_laps()) {
        listed.push_back(lap.identity);
        // The lookup gets the identity alone, so a listed lap must be findable without its kind.
        EXPECT_TRUE(environment.lap_title(lap.identity)) << "every lap drawn is found again";
    }
    // Comparing whole vectors checks order and count as well as membership.
    EXPECT_EQ(listed, expected);
}

// The reads mark stands while nothing a trace reads changes, hold after hold, and moves with
// each change of the laps, their data's place or offsets, the reference lap or the axis; there
// is none outside a hold.
TEST(AppTraceEnvironment, TheReadsMarkMovesWithEachChangeATraceWouldRead) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    ::kelvanor::desk::testing::install_plot_state(app);
    AppTraceEnvironment environment(app);
    const auto run = test::amg_laps();
    const auto outing = ::kelvanor::desk::testing::select_recorded_laps(app, run.laps);
    auto panel = create_files_panel(app);
    app.update(panel,
               [&](FilesPanel& p, kui::Context<FilesPanel>& cx) { add_outing(p, cx, outing); });
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    ASSERT_GE(selection.read(app).entries.size(), 2U);
    const LapHandle first = selection.read(app).entries[0].lap;
    const LapHandle second = selection.read(app).entries[1].lap;
    // Opens a fresh hold for one reading. The return value is made before the guard is destroyed,
    // so the mark is read while still held, and two calls compare marks across separate holds.
    const auto mark = [&] {
        const AppTraceEnvironment::HeldReads held(environment);
        return environment.reads_mark();
    };
    EXPECT_FALSE(environment.reads_mark()) << "not held";
    std::optional<std::uint64_t> last = mark();
    ASSERT_TRUE(last);
    EXPECT_EQ(mark(), last) << "nothing changed";

    struct Change {
        std::string name;
        std::function<void()> apply;
    };
    // The changes run in order and build on one another: the last one meets a selection that
    // already has new offsets, a reference, the other axis and one lap fewer.
    const std::vector<Change> changes = {
        {"a lap's offsets",
         [&] {
             app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
                 set_presentation(s, cx, second.id(), s.find(second.id())->color_index, 0.5, 3.0);
             });
         }},
        {"a reference lap",
         [&] {
             app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
                 ASSERT_TRUE(set_reference(s, cx, second, 0));
             });
         }},
        {"the x-axis",
         [&] {
             app.update(app.global<CursorEntity>().entity, [](CursorState& c, CursorContext& cx) {
                 // The axis is flipped from whatever it is now, because setting the current one
                 // again would be no change.
                 set_axis(c, cx,
                          c.axis == CursorAxis::time ? CursorAxis::distance : CursorAxis::time);
             });
         }},
        {"a lap deselected",
         [&] {
             app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
                 deselect_lap(s, cx, first.id(), 0);
             });
         }},
        {"the outing disabled", [&] { set_outing_enabled(app, outing, false); }},
    };
    for (const Change& change : changes) {
        change.apply();
        const auto now = mark();
        EXPECT_NE(now, last) << change.name;
        // A second reading with no change between must repeat the mark, which rules out a mark
        // that moves with every hold.
        EXPECT_EQ(mark(), now) << change.name << ", then nothing";
        // The next change is compared with the state just before it. Against the very first mark,
        // a change that moved nothing would still look different because of the earlier ones.
        last = now;
    }
}

// A rewritten stretch of a live outing is clipped to a selected lap's whole samples and counted
// from the lap's first one; a lap no longer selected answers nothing.
TEST(AppTraceEnvironment, AnOutingSampleRangeIsClippedToTheLapAndMadeLapRelative) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    ::kelvanor::desk::testing::install_plot_state(app);
    AppTraceEnvironment environment(app);
    const auto run = test::amg_laps();
    const auto outing = ::kelvanor::desk::testing::select_recorded_laps(app, run.laps);
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    ASSERT_GE(selection.read(app).entries.size(), 2U);
    const LapHandle second = selection.read(app).entries[1].lap;
    // lap_data returns a more general type, and the sample bounds used below are read from
    // telemetry::Lap, hence the cast and the null check.
    const auto data = lap_data(app, second);
    const auto* lap = dynamic_cast<const telemetry::Lap*>(data.get());
    ASSERT_NE(lap, nullptr);
    // A lap may start and end between samples, so its whole samples run from the start rounded up
    // to the end rounded down. With a start of 100.4 and an end of 250.7, first is 101 and whole
    // is 250 + 1 - 101 = 150.
    const auto first = static_cast<std::uint64_t>(std::ceil(lap->start));
    const auto whole = static_cast<std::uint64_t>(std::floor(lap->end)) + 1 - first;
    const TraceLap traced{.kind = TraceLapKind::Live, .identity = second.id()};

    using Range = std::pair<std::uint64_t, std::uint64_t>;
    // Ranges are half-open, with the end one past the last sample, so a stretch covering
    // everything is clipped to 0 up to whole.
    EXPECT_EQ(environment.live_lap_sample_range(traced, 0, UINT64_MAX), Range(0, whole));
    // With first at 101, outing samples 103 up to 106 become lap samples 2 up to 5.
    EXPECT_EQ(environment.live_lap_sample_range(traced, first + 2, first + 5), Range(2, 5));
    // The stretch ends at the lap's first sample without including it, so the result is empty and
    // sits at the lap's beginning.
    EXPECT_EQ(environment.live_lap_sample_range(traced, 0, first), Range(0, 0)) << "before it";
    // Both ends lie past the lap and are clipped to its length, giving an empty range at the end,
    // such as 150 to 150.
    EXPECT_EQ(environment.live_lap_sample_range(traced, first + whole + 10, UINT64_MAX),
              Range(whole, whole))
        << "after it";

    app.update(selection,
               [&](SelectedLaps& s, SelectionContext& cx) { deselect_lap(s, cx, second.id(), 0); });
    // The arguments match those of the first range check, so the deselection alone accounts for
    // the missing answer. It differs from an empty range, which still has a value.
    EXPECT_FALSE(environment.live_lap_sample_range(traced, 0, UINT64_MAX));
}

}  // namespace
}  // namespace kelvanor::desk::traces
