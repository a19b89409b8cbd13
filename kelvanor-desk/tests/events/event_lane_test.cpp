#include "kelvanor-desk/events/event_lane.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "support/lap_fixture.hpp"
#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace widgets = application::records::widgets;

telemetry::TelemetryEvent event(std::string id, double time, std::optional<double> end = {}) {
    telemetry::TelemetryEvent made;
    made.id = std::move(id);
    made.timestamp = time;
    made.end_timestamp = end;
    made.event_type = "lap.flag";
    return made;
}

// One lap of a 100 s straight drive, outing time equal to lap time, in a lane 1000 px wide over
// the first 100 s: one second is ten pixels.
MarkerLayoutRequest request(const std::vector<telemetry::TelemetryEvent>& events) {
    MarkerLayoutRequest made;
    const auto lap = testing::straight_lap(101);
    made.laps = {{.lap = lap,
                  .segments = {{.outing = 1, .start = 0, .end = 100, .offset = 0}},
                  .shift = 0,
                  .colour = kui::Hsla{}}};
    EventSource source{.key = "1:recorded", .outing = 1, .kind = EventSourceKind::recorded};
    EXPECT_TRUE(source.events.insert_many(events).has_value());
    made.sources = {source};
    made.range = {0, 100};
    made.lane_width = 1000;
    made.marker_width = 10;
    made.axis = CursorAxis::time;
    return made;
}

TEST(EventLane, EventsOfOneBucketShareAMarkerAtTheFirstOnesX) {
    const auto markers = layout_event_markers(
        request({event("a", 10), event("b", 10.5), event("c", 19.95), event("d", 20.05)}));
    ASSERT_EQ(markers.size(), 3u) << "19.95 and 20.05 lie on both sides of a bucket boundary";
    EXPECT_NEAR(markers[0].x, 100.0, 1e-3);
    EXPECT_EQ(markers[0].cluster->size(), 2u);
    EXPECT_NEAR(markers[1].x, 199.5, 1e-3);
    EXPECT_NEAR(markers[2].x, 200.5, 1e-3);
}

// On the distance axis an event sits at the distance its lap had covered by the event's time,
// counted from the lap's start and moved by the lap's alignment shift.
TEST(EventLane, OnTheDistanceAxisAnEventSitsAtTheDistanceItsLapCoveredByThen) {
    struct Case {
        const char* what;
        double lap_start_s;  // on the outing's clock, a whole sample
        double event_s;
        double shift_m;
        double x;
    };
    const std::vector<Case> cases = {
        {"on a sample", 0, 10, 0, 100},
        {"between samples", 0, 35.25, 0, 352.5},
        {"shifted", 0, 10, 50, 150},
        {"a lap starting later", 20, 30, 0, 100},
    };
    for (const Case& c : cases) {
        auto made = request({event("a", c.event_s)});
        auto lap = std::make_shared<telemetry::Lap>(*testing::straight_lap(121));
        lap->start = c.lap_start_s;
        lap->end = c.lap_start_s + 100;
        made.laps.front().lap = lap;
        made.laps.front().segments = {
            {.outing = 1, .start = c.lap_start_s, .end = lap->end, .offset = -c.lap_start_s}};
        made.laps.front().shift = c.shift_m;
        made.axis = CursorAxis::distance;
        made.range = {0, 1000};
        const auto markers = layout_event_markers(made);
        ASSERT_EQ(markers.size(), 1u) << c.what;
        EXPECT_NEAR(markers[0].x, c.x, 1e-3) << c.what;
    }
}

std::vector<std::pair<std::string, bool>> listed(const EventMarker& marker) {
    std::vector<std::pair<std::string, bool>> rows;
    for (const EventRow& row : *marker.cluster)
        rows.emplace_back(row.event->id, row.scripted);
    return rows;
}

// A marker lists its events in the order the layout met them: a source's events in time order,
// then the next source's, however early those start. The tooltip's details card is the first
// one met, and two sources' events of one identity are both kept.
TEST(EventLane, AMarkersEventsAreListedSourceBySourceAsMet) {
    auto made = request({event("late", 10.8), event("same", 10.4)});
    EventSource script{.key = "1:script", .outing = 1, .kind = EventSourceKind::script};
    ASSERT_TRUE(script.events.insert_many({event("early", 10.1), event("same", 10.4)}).has_value());
    made.sources.push_back(script);
    const auto markers = layout_event_markers(made);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(listed(markers[0]),
              (std::vector<std::pair<std::string, bool>>{
                  {"same", false}, {"late", false}, {"early", true}, {"same", true}}));
}

// An event met through two segments of one lap is a row of its marker each time: the tooltip
// counts every row, and the rows keep segment order rather than time order.
TEST(EventLane, AnEventMetThroughTwoSegmentsIsListedTwice) {
    auto made = request({event("a", 10), event("b", 10.2)});
    made.laps.front().segments.push_back(made.laps.front().segments.front());
    const auto markers = layout_event_markers(made);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(listed(markers[0]), (std::vector<std::pair<std::string, bool>>{
                                      {"a", false}, {"b", false}, {"a", false}, {"b", false}}));
    EXPECT_NEAR(markers[0].x, 100.0, 1e-3);
}

TEST(EventLane, AnEventStartedBeforeTheWindowSitsAtItsLeftEdge) {
    auto made = request({event("early", 25, 35), event("gone", 5, 8)});
    made.range = {30, 100};
    const auto markers = layout_event_markers(made);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].cluster->front().event->id, "early");
    EXPECT_NEAR(markers[0].x, 0.0, 1e-3);
}

TEST(EventLane, AFilterThatAcceptsNothingLeavesTheLaneEmpty) {
    auto made = request({event("a", 10)});
    made.rules = {widgets::EventFilter{.types = {"pit.entry"}}};
    EXPECT_TRUE(layout_event_markers(made).empty());
}

TEST(EventLane, TheSameOutingAsTwoLapsGivesTwoRows) {
    auto made = request({event("a", 10)});
    made.laps.push_back(made.laps.front());
    const auto markers = layout_event_markers(made);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].row, 0u);
    EXPECT_EQ(markers[1].row, 1u);
}

EventRow row_of(std::string id) {
    return {.event = std::make_shared<const telemetry::TelemetryEvent>(event(std::move(id), 10)),
            .outing = 1,
            .scripted = false};
}

// A marker's tooltip is the kit's tooltip (its floating shadow among its looks) over the first
// event's details, 380 px wide at the root size of 14 px, and wider as the font size grows.
TEST(EventLane, AMarkersTooltipIsTheKitsTooltipThreeHundredEightyFourteenthsOfARemWide) {
    for (const float font_size : {14.F, 18.F}) {
        SCOPED_TRACE(font_size);
        kui::TestApp test_app;
        kui::App& app = test_app.app();
        orsolt::ui::init(app);
        orsolt::ui::Theme::global_mut(app).font_size = font_size;
        const auto cluster = std::make_shared<std::vector<EventRow>>(
            std::vector<EventRow>{row_of("first"), row_of("second")});
        kui::WindowOptions options;
        options.size = {800, 600};
        const kui::WindowHandle handle =
            *app.open_window(options, [&](kui::Window& window, kui::App& a) {
                return kui::to_any_view(
                    orsolt::ui::Root::make(event_marker_tooltip(cluster, window, a), window, a));
            });
        test_app.run_until_parked();
        test_app.draw(handle);
        const kui::Scene& scene = test_app.window(handle).scene();
        const auto shadows = scene.all<kui::ShadowPrimitive>();
        ASSERT_EQ(shadows.size(), 1u);
        EXPECT_NEAR(shadows.front()->bounds.size.width, 380 * font_size / 14, 0.5);
        std::vector<std::string> texts;
        for (const kui::TextPrimitive* text : scene.all<kui::TextPrimitive>())
            texts.emplace_back(text->line.text());
        for (const char* shown : {"2 events", "Click to choose", "lap.flag"})
            EXPECT_NE(std::ranges::find(texts, shown), texts.end()) << shown;
        // The count line is a row whose hint follows the count at its gap of 8, and the details
        // follow that line at the column's gap of 10.
        const auto text_of = [&](std::string_view wanted) -> const kui::TextPrimitive* {
            for (const kui::TextPrimitive* text : scene.all<kui::TextPrimitive>())
                if (text->line.text() == wanted)
                    return text;
            return nullptr;
        };
        const kui::TextPrimitive* count = text_of("2 events");
        const kui::TextPrimitive* hint = text_of("Click to choose");
        const kui::TextPrimitive* details = text_of("lap.flag");
        ASSERT_TRUE(count && hint && details);
        const float rem = font_size / 14;
        EXPECT_NEAR(hint->origin.x - (count->origin.x + count->line.width()), 8 * rem, 0.5);
        EXPECT_NEAR(details->origin.y - (count->origin.y + count->line_height), 10 * rem, 0.5);
        EXPECT_TRUE(::kelvanor::desk::testing::save_screenshot(
            test_app.window(handle), app,
            "event_marker_tooltip_" + std::to_string(static_cast<int>(font_size)) + ".png"));
    }
}

TEST(EventLane, TheLaneIsOneRowHighWithoutLaps) {
    EXPECT_EQ(event_lane_height(0), 10.0F);
    EXPECT_EQ(event_lane_height(3), 26.0F);
}

// A marker standing for several events names their count in the text colour and the hint to
// choose one in the muted text colour, above the first event's details.
TEST(EventLane, AMarkerOfSeveralEventsShowsTheirCountAndTheHintInTheThemesColours) {
    kui::TestApp test;
    kui::App& app = test.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    install_selected_laps(app);
    const auto cursor =
        app.new_entity_with(CursorState{.visible = AxisRange{0.0, 50.0}, .axis = CursorAxis::time});
    app.set_global(CursorEntity{cursor});
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(65.0, 60.0).drive(60.0, 60.0);
    const telemetry::FileHandle file = builder.build();
    ASSERT_TRUE(file->insert_events({event("a", 25.0), event("b", 25.01)}).has_value());
    const auto outing = app.new_entity_with(LoadedOuting{});
    const auto track = telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
    auto detected = telemetry::LapDetector::from_track(file, track).detect_all_laps();
    ASSERT_GE(detected.size(), 2U) << "the way to the line, then a flying lap";
    const auto lap = create_outing_lap(
        app, std::make_shared<const telemetry::Lap>(std::move(detected[1])), outing.id());
    mark_complete(app, lap);
    app.update(outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) {
        o.telemetry = file;
        o.laps = {lap};
    });
    app.set_global(WorkspaceHooks{.loaded_outings = [outing](const kui::App&) {
        return std::vector<kui::Entity<LoadedOuting>>{outing};
    }});
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& selected, SelectionContext& cx) {
                   select_lap(selected, cx, LapHandle::of_lap(lap, outing), 0);
               });
    const kui::Entity<PageEvents> page_events = create_page_events(app);
    auto shown = std::make_shared<application::records::workspace_document::PageEventConfig>();
    shown->show_markers = true;
    app.update(page_events, [&](PageEvents& state, kui::Context<PageEvents>& cx) {
        state.set_configuration(shown, false, cx);
    });
    const kui::Entity<EventLane> lane = EventLane::create(app, page_events);
    struct Host {
        kui::Entity<EventLane> lane;
        kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
            return kui::into_any(kui::div().w_full().child(lane));
        }
    };
    const kui::WindowHandle window = test.open_window<Host>(
        {800, 200}, [&](kui::Window&, kui::Context<Host>&) { return Host{lane}; });
    for (int pass = 0; pass < 4; ++pass) {
        test.draw(window);
        test.run_until_parked();
    }
    ASSERT_EQ(lane.read(app).markers().size(), 1U);
    ASSERT_EQ(lane.read(app).markers()[0].cluster->size(), 2U);

    // Rest the pointer on the marker's triangle until its tooltip shows.
    std::optional<kui::Point> marker;
    for (const kui::PathPrimitive* path : test.window(window).scene().all<kui::PathPrimitive>())
        marker = path->path.bounds().center();
    ASSERT_TRUE(marker);
    test.simulate_mouse_move(window, *marker);
    test.advance_clock(std::chrono::milliseconds(600));
    test.run_until_parked();
    test.draw(window);
    const auto colour_of = [&](std::string_view wanted) -> std::optional<kui::Hsla> {
        for (const kui::TextPrimitive* text : test.window(window).scene().all<kui::TextPrimitive>())
            if (text->line.text() == wanted)
                return text->line.runs().at(0).color;
        return std::nullopt;
    };
    const auto& colors = orsolt::ui::Theme::global(app).colors.values;
    EXPECT_EQ(colour_of("2 events"), colors[orsolt::ui::theme_entry::foreground]);
    EXPECT_EQ(colour_of("Click to choose"), colors[orsolt::ui::theme_entry::muted_text]);
}

}  // namespace
}  // namespace kelvanor::desk
