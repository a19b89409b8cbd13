// A track map coloured by speed over two real laps: its channel layout says which laps carry the
// colouring (and their cars), and the painted paths stay cached while only the cursor moves.
#include <gtest/gtest.h>

#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/widgets/track_map_view.hpp"
#include "support/screenshot.hpp"
#include "widgets/widget_row_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::widget_views;
using testing::WidgetRowOnRealLaps;
namespace wr = application::records::widgets;
namespace saved_docs = application::records::workspace_document;

// Puts one speed-coloured track map on top of a page and redraws the window until the map's frame
// holds what the checks read. speed_map makes the saved record, page_record places it, show
// rewrites the layout on the live widget and draws, and coloured tells show when it may stop. Both
// tests read their results from the view's frame(), so a new layout has to go through show before
// anything is compared. Both also move the cursor before they call show, so the frames drawn there
// already have it.
wr::PersistedTrackMapWidget speed_map(wr::TrackMapChannelLayout layout) {
    wr::PersistedTrackMapWidget map;
    map.color_mode = wr::TrackMapColorMode::channel;
    map.channel_layout = layout;
    map.channel.emplace();
    map.channel->channel = telemetry::scripting::BaseChannel::Speed;
    map.show_legend = true;
    return map;
}

struct SpeedMapOnTwoLaps : WidgetRowOnRealLaps {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.3F;
        row.widgets.push_back({speed_map(wr::TrackMapChannelLayout::highlighted)});
        // On top, where the window shows it whole.
        record.rows.insert(record.rows.begin(), {row});
        return record;
    }
    // front() needs at least one track map view on the page; the row from page_record provides it.
    kui::Entity<widgets::TrackMapView> map() {
        return widget_views<widgets::TrackMapView>(page->read(app), app).front();
    }
    // The widget's saved form changed, as its settings panel changes it.
    void show(wr::TrackMapChannelLayout layout) {
        for (const PageRow& row : page->read(app).rows)
            if (row.widgets)
                for (const auto& widget : row.widgets->read(app).widgets)
                    app.update(widget, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
                        // get_if gives null for the other widget kinds on the page, so only maps
                        // coloured by a channel get the new layout.
                        if (auto* map = std::get_if<wr::PersistedTrackMapWidget>(&w.saved.value);
                            map && map->color_mode == wr::TrackMapColorMode::channel) {
                            map->channel_layout = layout;
                            cx.notify();
                        }
                    });
        // The widget hands its view the new form as it draws; then the view draws with it.
        for (int i = 0; i < 3; ++i) {
            // These rounds run whatever coloured() says: the frame of the former layout can
            // already satisfy it, so the loop below alone could stop before the new layout is
            // drawn.
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        // Drawn until every painted lap has its coloured pieces.
        for (int i = 0; i < 400 && !coloured(); ++i) {
            // The bound of 400 rounds ends the wait for a map that gets no pieces, so the test
            // fails on its checks instead of hanging.
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    // The count of two comes first because all_of over an empty list is true, which would pass a
    // frame without laps. An unpainted lap counts as finished: with one lap unpainted and the
    // other painted with pieces the answer is true.
    bool coloured() {
        const auto& laps = map().read(app).frame().laps;
        return laps.size() == 2 && std::ranges::all_of(laps, [](const widgets::TrackMapLap& lap) {
                   return !lap.painted || lap.has_pieces();
               });
    }
};

TEST_F(SpeedMapOnTwoLaps, TheLayoutColoursItsLapsAndDrawsTheirCarsOnly) {
    const auto selected = ordered_laps(app.global<SelectedLapsEntity>().entity.read(app));
    const LapHandle first = selected.front();
    const LapHandle second = selected.back();
    // With the reference on the second lap, the reference case expects a lap the test chose rather
    // than whichever one the page started with.
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, second, 0); });
    // Read after the reference is set, so the expected id still holds if that step moves the
    // highlight.
    const std::uint64_t highlighted =
        highlighted_lap(app.global<SelectedLapsEntity>().entity.read(app))->id();
    // A cursor is in place before any case runs, so a car that is missing from an unpainted lap is
    // not explained by a missing cursor.
    move_cursor(500.0);
    struct Case {
        const char* name;
        wr::TrackMapChannelLayout layout;
        std::vector<std::uint64_t> coloured;
    };
    const std::vector<Case> cases = {
        {"highlighted", wr::TrackMapChannelLayout::highlighted, {highlighted}},
        {"reference", wr::TrackMapChannelLayout::reference, {second.id()}},
        {"nested", wr::TrackMapChannelLayout::nested, {first.id(), second.id()}},
    };
    // The cases share one page, so each also covers the switch from the layout before it.
    for (const Case& c : cases) {
        show(c.layout);
        ASSERT_TRUE(coloured()) << c.name;
        std::vector<std::uint64_t> painted;
        for (const widgets::TrackMapLap& lap : map().read(app).frame().laps) {
            // Equality works both ways: a painted lap has its pieces, and a lap that is no longer
            // painted keeps none from the case before.
            EXPECT_EQ(lap.painted, lap.has_pieces()) << c.name;
            if (lap.painted)
                painted.push_back(lap.lap.identity);
            else
                EXPECT_FALSE(lap.car) << c.name << ": no car for a lap the map does not draw";
        }
        // Both lists are sorted because the case names which laps are painted, not their order in
        // the frame.
        std::ranges::sort(painted);
        std::vector<std::uint64_t> expected = c.coloured;
        std::ranges::sort(expected);
        EXPECT_EQ(painted, expected) << c.name;
    }
    show(wr::TrackMapChannelLayout::highlighted);
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "speed_map_highlighted.png"));
}

TEST_F(SpeedMapOnTwoLaps, ACursorMoveKeepsThePaintedPathsAndMovesTheCars) {
    const auto extent = cursor_extent(cursor(), app);
    ASSERT_TRUE(extent);
    // Turns a share of the cursor's extent into a position: over an extent of 0 to 4000, at(0.3)
    // is 1200.
    const auto at = [&](double t) { return extent->first + (extent->second - extent->first) * t; };
    move_cursor(at(0.3));
    // The nested layout paints both laps, so laps.back() below is a painted lap with pieces and a
    // car to follow.
    show(wr::TrackMapChannelLayout::nested);
    const auto cars = [&] {
        std::vector<std::optional<telemetry::Vec2>> all;
        for (const widgets::TrackMapLap& lap : map().read(app).frame().laps)
            all.push_back(lap.car);
        return all;
    };
    const auto& before = map().read(app).frame();
    // The key and the pieces are copied before the cursor moves, because `before` refers to the
    // view's own frame, which the next draw may change.
    const std::uint64_t key = before.paths_key;
    const auto pieces = before.laps.back().pieces;
    const auto first_cars = cars();
    move_cursor(at(0.6));
    test_app.draw(handle);
    const auto& after = map().read(app).frame();
    EXPECT_EQ(after.paths_key, key) << "the cached paths stand";
    EXPECT_EQ(after.laps.back().pieces, pieces) << "the pieces are not cut again";
    const auto moved = cars();
    ASSERT_TRUE(first_cars.back() && moved.back()) << "the lap has a car at both places";
    EXPECT_NE(first_cars.back()->x, moved.back()->x);
}

}  // namespace
}  // namespace kelvanor::desk
