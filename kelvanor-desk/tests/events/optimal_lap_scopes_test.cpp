// An optimal lap in the lap selection is searched for events over the laps it is put together
// from: each piece's own lap gives its span of the outing, once however many pieces it gives,
// both in the widget's scopes and in the event lane.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "kelvanor-desk-model/lap_data/lap_handle.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/events/event_lane.hpp"
#include "kelvanor-desk/events/event_rows_collection.hpp"
#include "kelvanor-desk/events/event_sources.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

namespace widgets = application::records::widgets;
constexpr double inf = std::numeric_limits<double>::infinity();

// An out-lap, then laps of 60 s, 55 s and 58 s around the synthetic circuit, every lap complete,
// and the outing's optimal lap selected alone.
struct OptimalLapRig {
    kui::TestApp test;
    kui::App& app = test.app();
    kui::Entity<CursorState> cursor = app.new_entity_with(CursorState{});
    kui::Entity<LoadedOuting> outing = app.new_entity_with(LoadedOuting{});
    kui::Entity<OptimalLapEntity> optimal = create_optimal_lap_entity(app);
    std::vector<telemetry::LapPtr> laps;
    std::vector<kui::Entity<RevisionedLap>> entities;

    OptimalLapRig() {
        install_selected_laps(app);
        app.set_global(CursorEntity{cursor});
        telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
        builder.drive(65.0, 60.0).drive(60.0, 60.0).drive(55.0, 55.0).drive(58.0, 58.0);
        const telemetry::FileHandle file = builder.build();
        const auto track =
            telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
        for (telemetry::Lap& lap :
             telemetry::LapDetector::from_track(file, track).detect_all_laps()) {
            laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
            entities.push_back(create_outing_lap(app, laps.back(), outing.id()));
            mark_complete(app, entities.back());
        }
        app.update(outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) {
            o.telemetry = file;
            o.laps = entities;
        });
        app.set_global(WorkspaceHooks{.loaded_outings = [this](const kui::App&) {
            return std::vector<kui::Entity<LoadedOuting>>{outing};
        }});
        std::vector<telemetry::LapPtr> complete;
        for (const auto& lap : laps)
            if (lap->kind.is_regular())
                complete.push_back(lap);
        auto built = telemetry::OptimalLap::from_laps(complete);
        EXPECT_TRUE(built) << "the laps share the track's sectors";
        if (built)
            store_optimal_lap(app, optimal,
                              std::make_shared<const telemetry::OptimalLap>(std::move(*built)));
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& selected, SelectionContext& cx) {
                       select_lap(selected, cx, LapHandle::of_optimal(optimal, outing), 0);
                   });
    }

    // Each distinct source lap of the optimal lap, as the outing span it covers.
    std::vector<ScopeInterval> piece_laps() const {
        const auto& lap = **optimal.read(app).lap;
        std::vector<ScopeInterval> spans;
        const telemetry::FileHandle file = outing.read(app).telemetry;
        for (const auto& piece : lap.pieces) {
            const auto first = piece->locate(0);
            const auto last = piece->locate(piece->length());
            const ScopeInterval span{outing.id(), file->time_at_index(first->index),
                                     file->time_at_index(last->index)};
            if (std::find(spans.begin(), spans.end(), span) == spans.end())
                spans.push_back(span);
        }
        std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) {
            return std::tie(a.outing, a.start, a.end) < std::tie(b.outing, b.start, b.end);
        });
        return spans;
    }
};

TEST(OptimalLapScopes, TheSelectedOptimalLapIsSearchedOverItsPiecesLaps) {
    OptimalLapRig rig;
    ASSERT_TRUE(rig.optimal.read(rig.app).lap);
    const auto& lap = **rig.optimal.read(rig.app).lap;
    ASSERT_GE(lap.pieces.size(), 2U);
    const std::vector<ScopeInterval> pieces = rig.piece_laps();
    ASSERT_GE(pieces.size(), 1U);

    EXPECT_EQ(compute_scope_intervals(widgets::EventScope::SelectedOutings, rig.app),
              (std::vector<ScopeInterval>{{rig.outing.id(), -inf, inf}}))
        << "the outing of its pieces";

    // Each piece's lap searched over the optimal lap's length from the lap's start.
    const auto intervals = compute_scope_intervals(widgets::EventScope::SelectedLaps, rig.app);
    ASSERT_EQ(intervals.size(), pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(intervals[i].outing, rig.outing.id());
        EXPECT_DOUBLE_EQ(intervals[i].start, pieces[i].start);
        EXPECT_NEAR(intervals[i].end, std::min(pieces[i].end, pieces[i].start + lap.duration()),
                    1e-9);
    }
    EXPECT_EQ(lap_segments(lap, rig.app).size(), pieces.size()) << "one segment per lap";
}

// A lap of two segments (two pieces' laps) places the events of both on its lane row.
TEST(OptimalLapScopes, TheLaneShowsTheEventsOfEverySegment) {
    OptimalLapRig rig;
    ASSERT_TRUE(rig.optimal.read(rig.app).lap);
    const std::shared_ptr<const telemetry::LapView> lap = *rig.optimal.read(rig.app).lap;
    MarkerLayoutRequest request;
    request.laps = {{.lap = lap,
                     .segments = {{.outing = 1, .start = 100, .end = 150, .offset = -100},
                                  {.outing = 1, .start = 300, .end = 350, .offset = -300}},
                     .shift = 0,
                     .colour = kui::Hsla{}}};
    EventSource source{.key = "1:recorded", .outing = 1, .kind = EventSourceKind::recorded};
    std::vector<telemetry::TelemetryEvent> events;
    for (const auto& [id, time] :
         {std::pair{"first", 110.0}, std::pair{"second", 330.0}, std::pair{"between", 200.0}}) {
        telemetry::TelemetryEvent made;
        made.id = id;
        made.timestamp = time;
        made.event_type = "lap.flag";
        events.push_back(made);
    }
    ASSERT_TRUE(source.events.insert_many(events).has_value());
    request.sources = {source};
    request.range = {0, lap->duration()};
    request.lane_width = 1000;
    request.marker_width = 4;
    request.axis = CursorAxis::time;
    std::vector<std::string> shown;
    for (const EventMarker& marker : layout_event_markers(request))
        for (const EventRow& row : *marker.cluster)
            shown.push_back(row.event->id);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "second"}));
}

// The lane's first row belongs to the focused lap: the followed live lap when there is one, else
// the reference, else the highlighted lap; the other laps keep the selection's order.
TEST(OptimalLapScopes, TheLanePutsTheFocusedLapFirst) {
    OptimalLapRig rig;
    const auto& selection = rig.app.global<SelectedLapsEntity>().entity;
    const LapHandle second = LapHandle::of_lap(rig.entities[1], rig.outing);
    const LapHandle third = LapHandle::of_lap(rig.entities[2], rig.outing);
    rig.app.update(selection, [&](SelectedLaps& selected, SelectionContext& cx) {
        select_lap(selected, cx, second, 0);
        select_lap(selected, cx, third, 0);
    });
    const LapHandle optimal = *selection.read(rig.app).reference;
    auto rows = [&] {
        std::vector<const telemetry::LapView*> shown;
        for (const LaneLap& lap : lane_laps(rig.app, CursorAxis::time))
            shown.push_back(lap.lap.get());
        return shown;
    };
    auto laps_of = [&](std::initializer_list<LapHandle> handles) {
        std::vector<const telemetry::LapView*> shown;
        for (const LapHandle& handle : handles)
            shown.push_back(lap_data(rig.app, handle).get());
        return shown;
    };

    EXPECT_EQ(rows(), laps_of({optimal, second, third})) << "the reference";
    rig.app.update(selection, [&](SelectedLaps& selected, SelectionContext& cx) {
        selected.reference.reset();
        highlight_lap(selected, cx, third.id());
    });
    EXPECT_EQ(rows(), laps_of({third, optimal, second})) << "the highlighted lap";
    rig.app.set_global(LiveLapRoles{.followed_lap = second.id()});
    EXPECT_EQ(rows(), laps_of({second, optimal, third})) << "the followed live lap";
}

// A selected lap whose outing the page no longer lists still has lap data, so it keeps its lane
// row (with no markers) and the rows below it stay where they were.
TEST(OptimalLapScopes, ALapWithoutALoadedOutingKeepsItsLaneRow) {
    OptimalLapRig rig;
    const auto& selection = rig.app.global<SelectedLapsEntity>().entity;
    rig.app.update(selection, [&](SelectedLaps& selected, SelectionContext& cx) {
        select_lap(selected, cx, LapHandle::of_lap(rig.entities[1], rig.outing), 0);
    });
    ASSERT_EQ(lane_laps(rig.app, CursorAxis::time).size(), 2U);
    rig.app.set_global(WorkspaceHooks{.loaded_outings = [](const kui::App&) {
        return std::vector<kui::Entity<LoadedOuting>>{};
    }});
    const std::vector<LaneLap> rows = lane_laps(rig.app, CursorAxis::time);
    ASSERT_EQ(rows.size(), 2U);
    for (const LaneLap& row : rows)
        EXPECT_TRUE(row.segments.empty());
    EXPECT_EQ(event_lane_height(rows.size()), 18.0F);
}

// The lane as a page draws it: a selected lap of an outing the page does not list (a second
// recording) keeps its row between the optimal lap's and the next lap's, and only the two laps
// of the listed outing are marked, each on its own row.
TEST(OptimalLapScopes, TheDrawnLaneKeepsTheRowOfALapWithoutALoadedOuting) {
    OptimalLapRig rig;
    rig.app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(rig.app);
    std::vector<telemetry::TelemetryEvent> events;
    for (int second = 0; second < 240; second += 5) {
        telemetry::TelemetryEvent made;
        made.id = fmt::format("e{}", second);
        made.timestamp = second;
        made.event_type = "lap.flag";
        events.push_back(made);
    }
    ASSERT_TRUE(rig.outing.read(rig.app).telemetry->insert_events(events).has_value());

    const testing::FixtureOuting unlisted = testing::make_outing(rig.app, "Elsewhere", {601});
    const auto& selection = rig.app.global<SelectedLapsEntity>().entity;
    rig.app.update(selection, [&](SelectedLaps& selected, SelectionContext& cx) {
        select_lap(selected, cx, unlisted.handle(0), 0);
        select_lap(selected, cx, LapHandle::of_lap(rig.entities[1], rig.outing), 0);
    });
    rig.app.update(rig.cursor, [&](CursorState& state, kui::Context<CursorState>&) {
        state.visible = AxisRange{0.0, 50.0};
    });

    const kui::Entity<PageEvents> page_events = create_page_events(rig.app);
    auto shown = std::make_shared<application::records::workspace_document::PageEventConfig>();
    shown->show_markers = true;
    rig.app.update(page_events, [&](PageEvents& state, kui::Context<PageEvents>& cx) {
        state.set_configuration(shown, false, cx);
    });
    const kui::Entity<EventLane> lane = EventLane::create(rig.app, page_events);
    struct Host {
        kui::Entity<EventLane> lane;
        kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
            return kui::into_any(kui::div().w_full().child(lane));
        }
    };
    const kui::WindowHandle window = rig.test.open_window<Host>(
        {800, 200}, [&](kui::Window&, kui::Context<Host>&) { return Host{lane}; });
    for (int pass = 0; pass < 4; ++pass) {
        rig.test.draw(window);
        rig.test.run_until_parked();
    }

    EXPECT_EQ(lane_laps(rig.app, CursorAxis::time).size(), 3U);
    std::set<std::uint32_t> rows;
    for (const EventMarker& marker : lane.read(rig.app).markers())
        rows.insert(marker.row);
    EXPECT_EQ(rows, (std::set<std::uint32_t>{0, 2}))
        << "the unlisted outing's lap holds the middle row";
}

}  // namespace
}  // namespace kelvanor::desk
