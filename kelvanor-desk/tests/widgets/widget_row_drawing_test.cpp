// The widget row of the page a new workspace starts with, drawn over the two laps of a real
// recording: the track map's paths and cars, the G-forces scatter and the time-gain map.

#include <gtest/gtest.h>

#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/widgets/scatter_view.hpp"
#include "kelvanor-desk/widgets/track_map_view.hpp"
#include "kelvanor-desk/widgets/value_widget_view.hpp"
#include "kelvanor-desk/widgets/widget_data_operations.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "traces/real_laps_fixture.hpp"
#include "widgets/widget_row_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::widget_views;
using testing::WidgetRowOnRealLaps;

TEST_F(WidgetRowOnRealLaps, TheTrackMapDrawsEverySelectedLapAndItsCarAtTheCursor) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_EQ(maps.size(), 2U) << "the lap map and the time-gain map";
    const widgets::TrackMapFrame& frame = maps.front().read(app).frame();
    ASSERT_EQ(frame.laps.size(), 2U);
    EXPECT_FALSE(frame.extent.empty);
    ASSERT_EQ(frame.panels.size(), 1U);
    EXPECT_GT(frame.panels.front().bounds.size.width, 50.0F);
    move_cursor(500.0);
    const auto car_before = maps.front().read(app).frame().laps[1].car;
    ASSERT_TRUE(car_before.has_value());
    move_cursor(800.0);
    const auto car_after = maps.front().read(app).frame().laps[1].car;
    ASSERT_TRUE(car_after.has_value());
    EXPECT_GT(std::hypot(car_after->x - car_before->x, car_after->y - car_before->y), 50.0)
        << "the car moves along the lap with the cursor";
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "basic_telemetry_widgets.png"));
}

TEST_F(WidgetRowOnRealLaps, AClickOnALapsPathMovesTheCursorThere) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    const widgets::TrackMapFrame& frame = maps.front().read(app).frame();
    const widgets::TrackMapLap& lap = frame.laps[1];
    // A point about a third of the way along the lap.
    const std::size_t index = lap.path->points.size() / 3;
    ASSERT_TRUE(lap.path->points[index].has_value());
    const kui::Point at = frame.panels.front().transform.to_screen(*lap.path->points[index]);
    const double expected =
        *lap_value_on(*lap.view, cursor().axis, lap.path->positions[index]) + lap.axis_offset;
    test_app.simulate_mouse_down(handle, at);
    test_app.simulate_mouse_up(handle, at);
    EXPECT_NEAR(cursor().value, expected, 25.0);
}

TEST_F(WidgetRowOnRealLaps, ThePointerOverAPathHoversThereAndGivesItUpAwayFromThePaths) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    const widgets::TrackMapFrame& frame = maps.front().read(app).frame();
    const widgets::TrackMapLap& lap = frame.laps[1];
    const std::size_t index = lap.path->points.size() / 2;
    ASSERT_TRUE(lap.path->points[index].has_value());
    const kui::Point at = frame.panels.front().transform.to_screen(*lap.path->points[index]);
    test_app.simulate_mouse_move(handle, at);
    ASSERT_TRUE(cursor().hover.has_value());
    EXPECT_EQ(cursor().hover->lap, maps.front().id());
    EXPECT_NEAR(
        cursor().hover->value,
        *lap_value_on(*lap.view, cursor().axis, lap.path->positions[index]) + lap.axis_offset,
        25.0);
    test_app.draw(handle);
    EXPECT_TRUE(maps.front().read(app).frame().laps[1].hover_car.has_value());
    const kui::Bounds panel = maps.front().read(app).frame().panels.front().bounds;
    test_app.simulate_mouse_move(handle, {panel.left() + 2.0F, panel.bottom() - 2.0F});
    EXPECT_FALSE(cursor().hover.has_value());
}

TEST_F(WidgetRowOnRealLaps, TheGForcesScatterPairsBothChannelsOfEveryLap) {
    const auto scatters = widget_views<widgets::ScatterView>(page->read(app), app);
    ASSERT_EQ(scatters.size(), 1U);
    const widgets::ScatterFrame& frame = scatters.front().read(app).frame();
    ASSERT_EQ(frame.laps.size(), 2U);
    EXPECT_GT(frame.laps[1].samples.size(), 100U);
    EXPECT_DOUBLE_EQ(frame.x_range.first, -2.5);
    EXPECT_DOUBLE_EQ(frame.y_range.second, 1.5);
    std::size_t inside = 0;
    for (const auto& s : frame.laps[1].samples)
        inside += std::abs(s.x) <= 2.5 && s.y >= -2.5 && s.y <= 1.5 ? 1 : 0;
    EXPECT_GT(inside, frame.laps[1].samples.size() * 9 / 10) << "values are in g";
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The time-gain map of the page, shown with its legend.
struct TimeGainWithLegend : WidgetRowOnRealLaps {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        auto& map = std::get<application::records::widgets::PersistedTrackMapWidget>(
            row.widgets.back().value);
        map.show_legend = true;
        return record;
    }
};

TEST_F(TimeGainWithLegend, TheTimeGainMapColoursALapAgainstTheReferenceLap) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_EQ(maps.size(), 2U);
    const auto& time_gain = maps.back();
    EXPECT_EQ(time_gain.read(app).frame().panels.size(), 2U) << "one panel per lap";
    app.update(app.global<CursorEntity>().entity,
               [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::distance); });
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    const LapHandle second = ordered_laps(laps).back();
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, second, 0); });
    for (int i = 0; i < 200 && time_gain.read(app).frame().laps.front().pieces.empty(); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_FALSE(time_gain.read(app).frame().laps.front().pieces.empty());
    testing::draw_until_traces_settle(test_app, handle, *page);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "time_gain_map.png"));
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// A widget of `kind` as the catalogue builds it from its defaults over `channels`.
saved_docs::PersistedTelemetryWidget catalogue_widget(
    std::string_view kind, std::vector<telemetry::scripting::Channel> channels) {
    WidgetChannels list;
    for (const auto& channel : channels) {
        application::records::plot::PersistedTelemetryPlotChannel saved;
        saved.channel = channel;
        list.push_back(saved);
    }
    const auto built =
        find_widget_kind(widget_kinds(), kind)->construct(Json::object(), std::move(list), nullptr);
    EXPECT_TRUE(built.has_value()) << kind;
    auto widget =
        application::read_value<application::AdjacentEnum<saved_docs::PersistedTelemetryWidget>>(
            *built);
    EXPECT_TRUE(widget.has_value()) << kind;
    return *widget;
}

saved_docs::PersistedTelemetryWidgetRow row_of(
    std::vector<saved_docs::PersistedTelemetryWidget> widgets) {
    saved_docs::PersistedTelemetryWidgetRow row;
    row.height = 0.5F;
    for (auto& widget : widgets) {
        TelemetryWidget shaped{widget};
        shaped.set_width(1.0F / static_cast<float>(widgets.size()));
        row.widgets.push_back(shaped.saved);
    }
    return row;
}

// A page of nothing but widgets, one of every kind, over the two real laps.
struct EveryWidgetKind : WidgetRowOnRealLaps {
    PersistedTelemetryPage page_record() override {
        using telemetry::scripting::BaseChannel;
        PersistedTelemetryPage record;
        record.name = "Widgets";
        record.rows.push_back({row_of({
            catalogue_widget("value", {BaseChannel::Speed}),
            catalogue_widget("table", {BaseChannel::Speed}),
            catalogue_widget("histogram", {BaseChannel::Speed}),
            catalogue_widget("scatter", {telemetry::scripting::MandatoryChannel::LateralG,
                                         telemetry::scripting::MandatoryChannel::LongitudinalG}),
            catalogue_widget("track_map", {}),
        })});
        record.rows.push_back({row_of(
            {catalogue_widget("stint", {BaseChannel::Speed}), catalogue_widget("events", {})})});
        return record;
    }
};

TEST_F(EveryWidgetKind, APageHoldsOneWidgetOfEveryKindInTwoRows) {
    const TelemetryPage& shown = page->read(app);
    ASSERT_EQ(shown.rows.size(), 2U);
    std::vector<WidgetKind> kinds;
    for (const PageRow& row : shown.rows)
        for (const auto& widget : row.widgets->read(app).widgets)
            kinds.push_back(widget.read(app).kind());
    EXPECT_EQ(kinds.size(), 7U);
    const auto values = widget_views<widgets::ValueWidgetView>(shown, app);
    ASSERT_EQ(values.size(), 1U);
    for (int i = 0; i < 200 && values[0].read(app).display(app).pending; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_EQ(values[0].read(app).display(app).entries.size(), 2U);
    EXPECT_EQ(widget_views<widgets::TrackMapView>(shown, app).size(), 1U);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "every_widget_kind.png"));
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The page's lap map with "follow car" on.
struct FollowingMap : WidgetRowOnRealLaps {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        for (auto& widget : row.widgets)
            if (auto* map = std::get_if<application::records::widgets::PersistedTrackMapWidget>(
                    &widget.value))
                map->following_car = true;
        return record;
    }
};

TEST_F(FollowingMap, TheMapKeepsTheReferenceLapsCarInTheMiddle) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    const auto& map = maps.front();
    // The lap drawn second, the whole lap of the recording, becomes the reference.
    const std::uint64_t identity = map.read(app).frame().laps.at(1).lap.identity;
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    const LapHandle second = laps.find(identity)->lap;
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, second, 0); });
    for (const double x : {500.0, 800.0}) {
        move_cursor(x);
        test_app.draw(handle);
        const widgets::TrackMapFrame& frame = map.read(app).frame();
        const auto followed = map.read(app).followed_lap(app);
        ASSERT_TRUE(followed.has_value()) << "the reference lap is followed";
        EXPECT_EQ(frame.laps[*followed].lap.identity, second.id());
        ASSERT_TRUE(frame.laps[*followed].car.has_value());
        const widgets::TrackMapPanel& panel = frame.panels.front();
        const kui::Point car = panel.transform.to_screen(*frame.laps[*followed].car);
        EXPECT_NEAR(car.x, panel.bounds.center().x, 1.0) << x;
        EXPECT_NEAR(car.y, panel.bounds.center().y, 1.0) << x;
    }
}

}  // namespace
}  // namespace kelvanor::desk
