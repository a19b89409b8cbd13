// A track map coloured by speed over two real laps: its channel layout says which laps carry the
// colouring (and their cars), and the painted paths stay cached while only the cursor moves; the
// widths its lines are drawn at, nested laps side by side, and the room kept around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/widgets/track_map/coloured_stretches.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_painting.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_palette.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_screen_cache.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/geo_math.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"
#include "widgets/track_map/track_map_offset_lines.hpp"
#include "widgets/widget_row_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::widget_views;
using testing::WidgetRowOnRealLaps;
namespace wr = application::records::widgets;
namespace saved_docs = application::records::workspace_document;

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
    kui::Entity<widgets::TrackMapView> map() {
        return widget_views<widgets::TrackMapView>(page->read(app), app).front();
    }
    // The widget's saved form changed, as its settings panel changes it.
    // Any change of the widget's saved form, which it hands its view as it draws.
    void change_saved(const std::function<void(wr::PersistedTrackMapWidget&)>& change) {
        for (const PageRow& row : page->read(app).rows)
            if (row.widgets)
                for (const auto& widget : row.widgets->read(app).widgets)
                    app.update(widget, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
                        if (auto* map = std::get_if<wr::PersistedTrackMapWidget>(&w.saved.value);
                            map && map->color_mode == wr::TrackMapColorMode::channel) {
                            change(*map);
                            cx.notify();
                        }
                    });
    }
    // The same, drawn.
    void edit(const std::function<void(wr::PersistedTrackMapWidget&)>& change) {
        change_saved(change);
        // The widget hands its view the new form as it draws; then the view draws with it.
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void show(wr::TrackMapChannelLayout layout) {
        edit([layout](wr::PersistedTrackMapWidget& map) { map.channel_layout = layout; });
        // Drawn until every painted lap has its coloured pieces.
        for (int i = 0; i < 400 && !coloured(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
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
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, second, 0); });
    const std::uint64_t highlighted =
        highlighted_lap(app.global<SelectedLapsEntity>().entity.read(app))->id();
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
    for (const Case& c : cases) {
        show(c.layout);
        ASSERT_TRUE(coloured()) << c.name;
        std::vector<std::uint64_t> painted;
        for (const widgets::TrackMapLap& lap : map().read(app).frame().laps) {
            EXPECT_EQ(lap.painted, lap.has_pieces()) << c.name;
            if (lap.painted)
                painted.push_back(lap.lap.identity);
            else
                EXPECT_FALSE(lap.car) << c.name << ": no car for a lap the map does not draw";
        }
        std::ranges::sort(painted);
        std::vector<std::uint64_t> expected = c.coloured;
        std::ranges::sort(expected);
        EXPECT_EQ(painted, expected) << c.name;
        // A layout colouring one lap frames the widget in that lap's colour.
        const auto accent = map().read(app).frame_accent();
        if (c.coloured.size() == 1) {
            ASSERT_TRUE(accent) << c.name;
            for (const widgets::TrackMapLap& lap : map().read(app).frame().laps) {
                if (lap.painted) {
                    EXPECT_EQ(*accent, lap.colour) << c.name;
                }
            }
        } else {
            EXPECT_FALSE(accent) << c.name;
        }
        if (c.layout == wr::TrackMapChannelLayout::nested) {
            EXPECT_TRUE(
                testing::save_screenshot(test_app.window(handle), app, "speed_map_nested.png"));
        }
    }
    show(wr::TrackMapChannelLayout::highlighted);
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "speed_map_highlighted.png"));
}

// A panel per lap, each framed 2 px wide in its lap's colour, zoomed in by a pinch: wherever
// along the lap the cursor stands, a car is drawn centred where its lap puts it, near a panel's
// edge too, where the panel cuts it rather than moving it off the car.
TEST_F(SpeedMapOnTwoLaps, EachLapsCarIsDrawnOnItsCarAndItsPanelCutsIt) {
    show(wr::TrackMapChannelLayout::multiple);
    {
        const kui::Point centre = map().read(app).frame().panels.front().bounds.center();
        test_app.simulate_mouse_move(handle, centre);
        test_app.window(handle).dispatch_pinch(
            {.position = centre, .delta = 1.0F, .modifiers = {}});
        test_app.draw(handle);
        ASSERT_FALSE(map().read(app).viewport().fit_to_track) << "the pinch zoomed in";
    }
    std::size_t cars = 0;
    std::size_t cut = 0;
    for (double x = 0.0; x <= 6000.0; x += 10.0) {
        move_cursor(x);
        const widgets::TrackMapFrame& frame = map().read(app).frame();
        ASSERT_EQ(frame.panels.size(), 2U);
        for (const kui::PathPrimitive* path :
             test_app.window(handle).scene().all<kui::PathPrimitive>()) {
            const auto& commands = path->path.commands();
            if (path->stroke || commands.size() != 4)
                continue;  // not a car's filled arrowhead
            // The arrowhead's centre is its corners' mean.
            const kui::Point centre{(commands[0].p.x + commands[1].p.x + commands[2].p.x) / 3.0F,
                                    (commands[0].p.y + commands[1].p.y + commands[2].p.y) / 3.0F};
            for (const widgets::TrackMapPanel& panel : frame.panels) {
                if (!panel.bounds.contains(centre) || !panel.lap)
                    continue;
                ++cars;
                const widgets::TrackMapLap& lap = frame.laps.at(*panel.lap);
                // The car at the cursor, or the faint one at the hover.
                const auto off_by = [&](const std::optional<widgets::Vec2>& car) {
                    if (!car)
                        return std::numeric_limits<float>::infinity();
                    const kui::Point at = panel.transform.to_screen(*car);
                    return std::hypot(at.x - centre.x, at.y - centre.y);
                };
                EXPECT_LT(std::min(off_by(lap.car), off_by(lap.hover_car)), 0.01F) << "at " << x;
                const kui::Bounds drawn = path->path.bounds();
                if (drawn.left() < panel.bounds.left() || drawn.right() > panel.bounds.right() ||
                    drawn.top() < panel.bounds.top() || drawn.bottom() > panel.bounds.bottom())
                    ++cut;
            }
        }
    }
    EXPECT_GT(cars, 0U) << "the cars are drawn";
    EXPECT_GT(cut, 0U) << "a car at a panel's edge crosses it";
}

// The same map saved with "follow car" on, over the laps without a track (the map then keeps
// north up whichever way it is turned), its cursor on the distance driven.
struct FollowingSpeedMap : SpeedMapOnTwoLaps {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = SpeedMapOnTwoLaps::page_record();
        auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.front().value);
        std::get<wr::PersistedTrackMapWidget>(row.widgets.front().value).following_car = true;
        return record;
    }
    // The followed lap's car on the screen, from the centre of the map's panel.
    std::optional<kui::Point> followed_car_from_centre() {
        const widgets::TrackMapFrame& frame = map().read(app).frame();
        const auto followed = map().read(app).followed_lap(app);
        if (!followed || !frame.laps[*followed].car || frame.panels.empty())
            return std::nullopt;
        const widgets::TrackMapPanel& panel = frame.panels.front();
        const kui::Point car = panel.transform.to_screen(*frame.laps[*followed].car);
        return kui::Point{car.x - panel.bounds.center().x, car.y - panel.bounds.center().y};
    }
    void pan_away() {
        const kui::Point start = map().read(app).frame().panels.front().bounds.center();
        const kui::Point end{start.x + 60, start.y + 40};
        kui::Window& window = test_app.window(handle);
        window.dispatch_mouse_down(kui::MouseDownEvent{kui::MouseButton::right, start, {}, 1});
        window.dispatch_mouse_move(kui::MouseMoveEvent{end, kui::MouseButton::right, {}});
        window.dispatch_mouse_up(kui::MouseUpEvent{kui::MouseButton::right, end, {}, 1});
        test_app.run_until_parked();
        test_app.draw(handle);
    }
};

// A followed map panned away brings the followed car back into the middle when another layout
// picks another lap to follow, or when it is turned another way, even where the turn changes
// nothing.
TEST_F(FollowingSpeedMap, ALayoutOrOrientationChangeBringsTheFollowedCarBack) {
    const auto selected = ordered_laps(app.global<SelectedLapsEntity>().entity.read(app));
    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        set_reference(s, cx, selected.back(), 0);
        highlight_lap(s, cx, selected.front().id());
    });
    app.update(app.global<CursorEntity>().entity,
               [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::distance); });
    track_state::set_track(std::nullopt, false, false, app);
    // Near the start, where the out lap has a car too.
    move_cursor(50.0);
    struct Change {
        const char* name;
        std::function<void(wr::PersistedTrackMapWidget&)> apply;
        std::uint64_t followed;
    };
    const Change changes[] = {
        {"the reference layout",
         [](wr::PersistedTrackMapWidget& m) {
             m.channel_layout = wr::TrackMapChannelLayout::reference;
         },
         selected.back().id()},
        {"north up",
         [](wr::PersistedTrackMapWidget& m) { m.orientation = wr::TrackMapOrientation::north_up; },
         selected.back().id()},
        {"the highlighted layout",
         [](wr::PersistedTrackMapWidget& m) {
             m.channel_layout = wr::TrackMapChannelLayout::highlighted;
         },
         selected.front().id()},
        {"turned with the track",
         [](wr::PersistedTrackMapWidget& m) { m.orientation = wr::TrackMapOrientation::track; },
         selected.front().id()},
    };
    for (const Change& change : changes) {
        pan_away();
        const auto panned = followed_car_from_centre();
        ASSERT_TRUE(panned) << change.name;
        ASSERT_GT(std::hypot(panned->x, panned->y), 20.0F) << change.name;
        edit(change.apply);
        const auto followed = map().read(app).followed_lap(app);
        ASSERT_TRUE(followed) << change.name;
        EXPECT_EQ(map().read(app).frame().laps[*followed].lap.identity, change.followed)
            << change.name;
        const auto car = followed_car_from_centre();
        ASSERT_TRUE(car) << change.name;
        EXPECT_NEAR(car->x, 0.0F, 1.0F) << change.name;
        EXPECT_NEAR(car->y, 0.0F, 1.0F) << change.name;
    }
}

// The highlighted layout draws the highlighted lap alone even before it is given a channel:
// that lap's car is the one followed, never a reference lap that is not drawn.
TEST_F(FollowingSpeedMap, WithoutAChannelTheHighlightedLayoutFollowsTheHighlightedLap) {
    edit([](wr::PersistedTrackMapWidget& m) { m.channel->channel.reset(); });
    const auto selected = ordered_laps(app.global<SelectedLapsEntity>().entity.read(app));
    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        set_reference(s, cx, selected.back(), 0);
        highlight_lap(s, cx, selected.front().id());
    });
    move_cursor(50.0);
    const auto followed = map().read(app).followed_lap(app);
    ASSERT_TRUE(followed);
    EXPECT_EQ(map().read(app).frame().laps[*followed].lap.identity, selected.front().id());
    const auto car = followed_car_from_centre();
    ASSERT_TRUE(car) << "the highlighted lap's car is drawn";
    EXPECT_NEAR(car->x, 0.0F, 1.0F);
    EXPECT_NEAR(car->y, 0.0F, 1.0F);
}

// A cursor that jumped to a lap time in one lap puts that lap's car at the place of that time,
// whatever place its axis position names; the other laps' cars stand at the axis position.
TEST_F(SpeedMapOnTwoLaps, ACursorJumpedIntoALapPutsItsCarAtTheLapTimeItJumpedTo) {
    show(wr::TrackMapChannelLayout::multiple);
    // Near the start of the distance driven, where the out lap has a car too.
    app.update(app.global<CursorEntity>().entity,
               [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::distance); });
    move_cursor(40.0);
    const auto car_of = [&](std::size_t i) { return map().read(app).frame().laps.at(i).car; };
    const widgets::TrackMapLap& jumped = map().read(app).frame().laps.at(1);
    const std::uint64_t identity = jumped.lap.identity;
    const auto position =
        jumped.view->position_at(lap_axis_of(cursor().axis), 40.0 - jumped.axis_offset);
    ASSERT_TRUE(position);
    const auto lap_time = jumped.view->time_at(*position);
    ASSERT_TRUE(lap_time);
    const auto there = car_of(1);
    ASSERT_TRUE(there);
    move_cursor(80.0);
    const auto other_at_80 = car_of(0);
    ASSERT_TRUE(car_of(1) && std::hypot(car_of(1)->x - there->x, car_of(1)->y - there->y) > 5.0)
        << "the axis positions lie apart on the lap";

    app.update(app.global<CursorEntity>().entity, [&](CursorState& c, CursorContext& cx) {
        jump_to_lap_point(c, cx, 80.0, identity, *lap_time);
    });
    test_app.run_until_parked();
    test_app.draw(handle);
    const auto jumped_car = car_of(1);
    ASSERT_TRUE(jumped_car);
    EXPECT_NEAR(jumped_car->x, there->x, 1e-6);
    EXPECT_NEAR(jumped_car->y, there->y, 1e-6);
    ASSERT_TRUE(car_of(0) && other_at_80);
    EXPECT_NEAR(car_of(0)->x, other_at_80->x, 1e-6) << "another lap keeps to the axis";
    EXPECT_NEAR(car_of(0)->y, other_at_80->y, 1e-6);
}

// The per-lap panels share the map between them edge to edge, with no gap between them.
TEST_F(SpeedMapOnTwoLaps, ThePerLapPanelsTouch) {
    show(wr::TrackMapChannelLayout::multiple);
    const auto& panels = map().read(app).frame().panels;
    ASSERT_EQ(panels.size(), 2U);
    const kui::Bounds left = panels[0].bounds;
    const kui::Bounds right = panels[1].bounds;
    EXPECT_GT(left.size.width, 0.0F);
    EXPECT_NEAR(left.right(), right.left(), 0.01F);
    EXPECT_NEAR(left.top(), right.top(), 0.01F);
    EXPECT_NEAR(left.size.height, right.size.height, 0.01F);
}

// A map in channel colours not yet given a channel still shows its legend, without a name: the
// range a channel would start from, (0, 1), or (-1, 1) with a diverging palette.
TEST_F(SpeedMapOnTwoLaps, WithoutAChannelTheLegendShowsTheStartingRange) {
    const auto texts = [&] {
        std::vector<std::string> out;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            out.emplace_back(line->line.text());
        return out;
    };
    const auto shows = [&](std::string_view text) {
        const std::vector<std::string> drawn = texts();
        return std::ranges::find(drawn, text) != drawn.end();
    };
    edit([](wr::PersistedTrackMapWidget& m) { m.channel->channel.reset(); });
    EXPECT_EQ(map().read(app).frame().value_range, std::pair(0.0, 1.0));
    EXPECT_TRUE(shows("1.00") && shows("0.00"));
    edit([](wr::PersistedTrackMapWidget& m) { m.palette = wr::TrackMapPalette::diverging; });
    EXPECT_EQ(map().read(app).frame().value_range, std::pair(-1.0, 1.0));
    EXPECT_TRUE(shows("-1.00"));
    edit([](wr::PersistedTrackMapWidget& m) { m.show_legend = false; });
    EXPECT_FALSE(shows("-1.00")) << "a hidden legend";
}

// Whichever lap is highlighted is painted last, over the others.
TEST_F(SpeedMapOnTwoLaps, TheHighlightedLapIsPaintedOverTheOthers) {
    const auto selected = ordered_laps(app.global<SelectedLapsEntity>().entity.read(app));
    ASSERT_EQ(selected.size(), 2U);
    for (const LapHandle& lap : {selected.front(), selected.back(), selected.front()}) {
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& s, SelectionContext& cx) { highlight_lap(s, cx, lap.id()); });
        show(wr::TrackMapChannelLayout::multiple);
        const widgets::TrackMapFrame& frame = map().read(app).frame();
        ASSERT_EQ(frame.paint_order.size(), frame.laps.size());
        EXPECT_EQ(frame.laps[frame.paint_order.back()].lap.identity, lap.id());
    }
}

// Each lap is coloured in at most 8192 pieces, however many samples it holds.
TEST_F(SpeedMapOnTwoLaps, EachLapIsColouredInAtMost8192Stretches) {
    show(wr::TrackMapChannelLayout::multiple);
    ASSERT_TRUE(coloured());
    for (const widgets::TrackMapLap& lap : map().read(app).frame().laps) {
        ASSERT_TRUE(lap.has_pieces());
        EXPECT_LE(lap.pieces->size(), widgets::max_coloured_stretches_per_lap);
        EXPECT_GT(lap.pieces->size(), 100U) << "the lap is coloured along its length";
    }
}

TEST_F(SpeedMapOnTwoLaps, ACursorMoveKeepsThePaintedPathsAndMovesTheCars) {
    const auto extent = cursor_extent(cursor(), app);
    ASSERT_TRUE(extent);
    const auto at = [&](double t) { return extent->first + (extent->second - extent->first) * t; };
    move_cursor(at(0.3));
    show(wr::TrackMapChannelLayout::nested);
    const auto cars = [&] {
        std::vector<std::optional<telemetry::Vec2>> all;
        for (const widgets::TrackMapLap& lap : map().read(app).frame().laps)
            all.push_back(lap.car);
        return all;
    };
    const auto& before = map().read(app).frame();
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

// Every thread of the app's background pool held up until the value goes.
struct HeldBackgroundPool {
    explicit HeldBackgroundPool(kui::App& app) {
        const std::shared_future<void> go = release_.get_future().share();
        // More jobs than the pool has threads: the pool runs nothing else meanwhile.
        for (int i = 0; i < 32; ++i)
            app.background().run([go] { go.wait(); });
    }
    ~HeldBackgroundPool() { release_.set_value(); }
    HeldBackgroundPool(const HeldBackgroundPool&) = delete;
    HeldBackgroundPool& operator=(const HeldBackgroundPool&) = delete;

  private:
    std::promise<void> release_;
};

// Once the colouring changes, every lap is cut into pieces again, and the pieces drawn before are
// freed on a background thread, not by the frame that replaces them.
TEST_F(SpeedMapOnTwoLaps, PiecesOfAnEarlierColouringAreFreedOffTheUiThread) {
    struct Case {
        const char* name;
        std::function<void(wr::PersistedTrackMapWidget&)> change;
    };
    const Case cases[] = {
        {"a thinner line", [](wr::PersistedTrackMapWidget& m) { m.channel_line_width = 3.0F; }},
        {"limits of its own",
         [](wr::PersistedTrackMapWidget& m) {
             m.value_min_auto = m.value_max_auto = false;
             m.value_min = 10.0;
             m.value_max = 200.0;
         }},
    };
    show(wr::TrackMapChannelLayout::multiple);
    for (const Case& c : cases) {
        ASSERT_TRUE(coloured()) << c.name;
        std::vector<std::weak_ptr<const widgets::ChannelPieces>> drawn;
        for (const widgets::TrackMapLap& lap : map().read(app).frame().laps)
            drawn.push_back(lap.pieces);
        {
            const HeldBackgroundPool held(app);
            for (const PageRow& row : page->read(app).rows)
                if (row.widgets)
                    for (const auto& widget : row.widgets->read(app).widgets)
                        app.update(widget, [&](TelemetryWidget& w, auto& cx) {
                            if (auto* map =
                                    std::get_if<wr::PersistedTrackMapWidget>(&w.saved.value)) {
                                c.change(*map);
                                cx.notify();
                            }
                        });
            for (int i = 0; i < 2; ++i)
                test_app.draw(handle);
            const auto& laps = map().read(app).frame().laps;
            ASSERT_EQ(laps.size(), drawn.size()) << c.name;
            for (std::size_t i = 0; i < laps.size(); ++i) {
                EXPECT_TRUE(laps[i].has_pieces()) << c.name;
                EXPECT_NE(laps[i].pieces, drawn[i].lock()) << c.name << ": cut again";
                EXPECT_FALSE(drawn[i].expired()) << c.name << ": not freed by the frame";
            }
        }
        test_app.run_until_parked();
        for (const auto& pieces : drawn)
            EXPECT_TRUE(pieces.expired()) << c.name << ": freed in the background";
    }
}

// A trace prepared for another channel and installed in the map (a committed channel change)
// colours the laps afresh from its first frame, even where its version counter repeats the
// displaced trace's (as two changes in a row, each prepared alike, do): no piece or range of
// the channel before is drawn again.
TEST_F(SpeedMapOnTwoLaps, AnInstalledTraceOfAnotherChannelColoursTheLapsAfresh) {
    show(wr::TrackMapChannelLayout::highlighted);
    ASSERT_TRUE(coloured());
    const auto install = [&](telemetry::scripting::BaseChannel channel) {
        wr::PersistedTrackMapWidget saved = map().read(app).saved();
        saved.channel->channel = channel;
        traces::ChannelTrace prepared(widgets::trace_record(*saved.channel), true, app,
                                      *map().read(app).trace_environment());
        const std::vector<widgets::TrackMapLap> laps = map().read(app).frame().laps;
        const auto loaded = [&] {
            return std::ranges::all_of(laps, [&](const widgets::TrackMapLap& lap) {
                return prepared.lap_series(lap.lap) != nullptr;
            });
        };
        for (int i = 0; i < 50 && !loaded(); ++i) {
            prepared.refresh_unless_gated();
            test_app.run_until_parked();
        }
        EXPECT_TRUE(loaded());
        change_saved([&](wr::PersistedTrackMapWidget& m) { m.channel->channel = channel; });
        app.update(map(), [&](widgets::TrackMapView& v, kui::Context<widgets::TrackMapView>& cx) {
            (void)v.install_channel_trace(saved, std::move(prepared), cx);
        });
        test_app.draw(handle);
    };
    const auto painted = [&]() -> const widgets::TrackMapLap& {
        for (const widgets::TrackMapLap& lap : map().read(app).frame().laps)
            if (lap.painted)
                return lap;
        return map().read(app).frame().laps.front();
    };
    install(telemetry::scripting::BaseChannel::Heading);
    for (int i = 0; i < 50 && !coloured(); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    ASSERT_TRUE(coloured());
    const auto heading_range = map().read(app).frame().value_range;
    const auto heading_pieces = painted().pieces;
    const std::uint64_t heading_version = map().read(app).channel_trace()->version();

    install(telemetry::scripting::BaseChannel::Speed);
    ASSERT_EQ(map().read(app).channel_trace()->version(), heading_version)
        << "the new trace counts as far as the one it displaced";
    EXPECT_NE(map().read(app).frame().value_range, heading_range) << "the speed's range";
    EXPECT_TRUE(painted().has_pieces());
    EXPECT_NE(painted().pieces.get(), heading_pieces.get()) << "cut from the speed";
}

// Another smoothing or display unit of the channel is drawn by the map from the next frames on:
// its trace is built again with them and the laps are coloured afresh.
TEST_F(SpeedMapOnTwoLaps, TheMapsTraceFollowsTheChannelsUnitAndSmoothing) {
    show(wr::TrackMapChannelLayout::highlighted);
    ASSERT_TRUE(coloured());
    struct Edit {
        const char* name;
        std::function<void(wr::PersistedTrackMapWidget&)> change;
        bool moves_range;
    };
    const std::vector<Edit> edits = {
        {"smoothing", [](wr::PersistedTrackMapWidget& m) { m.channel->smoothness = 0.5; }, false},
        {"display unit",
         [](wr::PersistedTrackMapWidget& m) {
             m.channel->display_unit_override = telemetry::ConcreteUnit::parse("mph");
         },
         true},
    };
    for (const Edit& e : edits) {
        const auto range_before = map().read(app).frame().value_range;
        edit(e.change);
        show(wr::TrackMapChannelLayout::highlighted);
        ASSERT_TRUE(map().read(app).channel_trace()) << e.name;
        const auto drawn = map().read(app).channel_trace()->style_snapshot();
        const wr::PersistedTrackMapWidget& saved = map().read(app).saved();
        EXPECT_EQ(drawn.smoothness, saved.channel->smoothness) << e.name;
        EXPECT_EQ(drawn.display_unit_override, saved.channel->display_unit_override) << e.name;
        if (e.moves_range) {
            EXPECT_NE(map().read(app).frame().value_range, range_before) << e.name;
            EXPECT_TRUE(
                testing::save_screenshot(test_app.window(handle), app, "speed_map_in_mph.png"));
        }
    }
}

// Over the map a pinch zooms about the pointer, and a middle-button press shows the whole track
// again, as its automatic fit draws it.
TEST_F(SpeedMapOnTwoLaps, APinchZoomsTheMapAndAMiddleClickFitsItAgain) {
    const auto& panels = map().read(app).frame().panels;
    ASSERT_FALSE(panels.empty());
    const kui::Point centre = panels.front().bounds.center();
    kui::Window& window = test_app.window(handle);
    test_app.simulate_mouse_move(handle, centre);
    window.dispatch_pinch({.position = centre, .delta = 0.5F, .modifiers = {}});
    test_app.draw(handle);
    EXPECT_FALSE(map().read(app).viewport().fit_to_track) << "the pinch zoomed in";

    window.dispatch_mouse_down({.button = kui::MouseButton::middle,
                                .position = centre,
                                .modifiers = {},
                                .click_count = 1});
    window.dispatch_mouse_up({.button = kui::MouseButton::middle,
                              .position = centre,
                              .modifiers = {},
                              .click_count = 1});
    test_app.draw(handle);
    EXPECT_TRUE(map().read(app).viewport().fit_to_track);
}

// A map zoomed in by hand shows the whole of the laps again once another track becomes the
// current one; a frame that keeps the track keeps the zoom.
TEST_F(SpeedMapOnTwoLaps, AnotherCurrentTrackFitsAZoomedMapAgain) {
    const auto& panels = map().read(app).frame().panels;
    ASSERT_FALSE(panels.empty());
    const kui::Point centre = panels.front().bounds.center();
    test_app.simulate_mouse_move(handle, centre);
    test_app.window(handle).dispatch_pinch({.position = centre, .delta = 0.5F, .modifiers = {}});
    test_app.draw(handle);
    test_app.draw(handle);
    ASSERT_FALSE(map().read(app).viewport().fit_to_track) << "the pinch zoomed in";

    const telemetry::TrackHandle before = current_track_handle(app);
    ASSERT_TRUE(before) << "the outing's track is loaded";
    track_state::set_track(CurrentTrack{.track = std::make_shared<const telemetry::Track>(*before)},
                           false, false, app);
    for (int i = 0; i < 3; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_TRUE(map().read(app).viewport().fit_to_track);
    EXPECT_TRUE(map().read(app).frame().track) << "the new track is drawn";
}

// A click on the track in a lap's own panel moves the cursor to where that lap passed that
// place, and the pointer there moves its hover: the car is drawn there next. A panel that draws
// every lap names no lap, and there a click leaves the cursor alone.
TEST_F(SpeedMapOnTwoLaps, ALapsPanelMovesTheCursorAndItsHoverToWhereThatLapPassed) {
    show(wr::TrackMapChannelLayout::multiple);
    ASSERT_TRUE(map().read(app).frame().track) << "the outing's track is loaded";
    const auto click = [&](kui::Point at) {
        test_app.simulate_mouse_move(handle, at);
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    };
    const auto& frame = map().read(app).frame();
    ASSERT_EQ(frame.panels.size(), 2U);
    for (std::size_t panel = 0; panel < 2; ++panel) {
        const widgets::TrackMapFrame& drawn = map().read(app).frame();
        // A place the panel's lap passed a third of the way through, clicked a little off it.
        const auto& points = drawn.laps[panel].path->points;
        std::optional<telemetry::Vec2> passed;
        for (std::size_t i = points.size() / 3; !passed && i < points.size(); ++i)
            passed = points[i];
        ASSERT_TRUE(passed);
        const telemetry::Vec2 place = *passed;
        kui::Point at = drawn.panels[panel].transform.to_screen(place);
        at.x += 3.0F;
        const double before = cursor().value;
        click(at);
        EXPECT_NE(cursor().value, before) << "panel " << panel;
        const widgets::TrackMapLap& lap = map().read(app).frame().laps[panel];
        ASSERT_TRUE(lap.car) << "panel " << panel;
        EXPECT_LT(std::hypot(lap.car->x - place.x, lap.car->y - place.y), 25.0)
            << "panel " << panel << ": the lap's car stands where the track was clicked";
    }

    // The pointer over a lap's panel hovers where that lap passed; away from every panel the map
    // gives its hover up.
    {
        const widgets::TrackMapFrame& drawn = map().read(app).frame();
        const auto& points = drawn.laps[1].path->points;
        std::optional<telemetry::Vec2> passed;
        for (std::size_t i = points.size() / 2; !passed && i < points.size(); ++i)
            passed = points[i];
        ASSERT_TRUE(passed);
        test_app.simulate_mouse_move(handle, drawn.panels[1].transform.to_screen(*passed));
        ASSERT_TRUE(cursor().hover.has_value());
        EXPECT_EQ(cursor().hover->lap, map().id());
        test_app.draw(handle);
        const auto& hover_car = map().read(app).frame().laps[1].hover_car;
        ASSERT_TRUE(hover_car);
        EXPECT_LT(std::hypot(hover_car->x - passed->x, hover_car->y - passed->y), 25.0);
        test_app.simulate_mouse_move(handle, {1.0F, 1.0F});
        EXPECT_FALSE(cursor().hover.has_value());
    }

    show(wr::TrackMapChannelLayout::highlighted);
    const widgets::TrackMapFrame& single = map().read(app).frame();
    ASSERT_EQ(single.panels.size(), 1U);
    const double before = cursor().value;
    click(single.panels[0].transform.to_screen(single.track->points.front()));
    EXPECT_EQ(cursor().value, before);
}

// The vehicle's GPS sensor offset moves every coloured lap's path and car back from the sensor to
// the car's centre, turned with the car's heading: a sensor ahead of the centre puts the car
// behind it along the way the lap runs, one on its right puts the car to its left. Nested laps
// lie along their track's line, where no sensor offset moves them.
TEST_F(SpeedMapOnTwoLaps, TheSensorOffsetMovesThePathsAndCarsBackToTheCarsCentre) {
    // The second lap has a car at the cursor.
    const LapHandle second = ordered_laps(app.global<SelectedLapsEntity>().entity.read(app)).back();
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, second, 0); });
    move_cursor(500.0);
    show(wr::TrackMapChannelLayout::reference);
    const auto painted = [&]() -> const widgets::TrackMapLap& {
        for (const widgets::TrackMapLap& lap : map().read(app).frame().laps)
            if (lap.painted)
                return lap;
        return map().read(app).frame().laps.front();
    };
    const std::shared_ptr<const widgets::LapPath> logged = painted().path;
    const std::optional<telemetry::Vec2> logged_car = painted().car;
    const std::uint64_t identity = painted().lap.identity;
    ASSERT_TRUE(logged && logged_car);
    // The map is drawn again by the setting alone: the window asks for a frame, as the program
    // draws only the windows that do.
    kui::Window& window = test_app.window(handle);
    const auto set_sensor = [&](double x, double y) {
        test_app.run_until_parked();
        test_app.draw(handle);
        ASSERT_FALSE(window.needs_draw());
        ASSERT_TRUE(set_vehicle_geometry(
            app, {.car_width_m = 0, .gps_sensor_offset_x_m = x, .gps_sensor_offset_y_m = y}));
        EXPECT_TRUE(window.needs_draw());
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            app.draw_windows();
        }
    };
    // How far the point at `i` moved along the way the lap runs there, and to its left.
    struct Moved {
        double ahead = 0.0;
        double left = 0.0;
    };
    const auto moved_at = [&](const widgets::LapPath& path, std::size_t i) -> std::optional<Moved> {
        const auto& was = logged->points;
        if (i == 0 || i + 1 >= was.size() || !was[i - 1] || !was[i + 1] || !was[i] ||
            !path.points[i])
            return std::nullopt;
        const telemetry::Vec2 way{was[i + 1]->x - was[i - 1]->x, was[i + 1]->y - was[i - 1]->y};
        const double length = std::hypot(way.x, way.y);
        if (!(length > 0.5))
            return std::nullopt;
        const telemetry::Vec2 d{path.points[i]->x - was[i]->x, path.points[i]->y - was[i]->y};
        return Moved{(d.x * way.x + d.y * way.y) / length, (way.x * d.y - way.y * d.x) / length};
    };
    // Along a real lap the heading follows the way the car runs to within a few degrees.
    const auto expect_moved = [&](double ahead, double left, const char* name) {
        const widgets::LapPath& path = *painted().path;
        ASSERT_NE(&path, logged.get()) << name << ": the lap is placed again";
        ASSERT_EQ(path.points.size(), logged->points.size()) << name;
        std::size_t checked = 0;
        for (std::size_t i = path.points.size() / 4; i < path.points.size();
             i += path.points.size() / 4)
            if (const auto moved = moved_at(path, i)) {
                EXPECT_NEAR(moved->ahead, ahead, 0.3) << name << " at " << i;
                EXPECT_NEAR(moved->left, left, 0.3) << name << " at " << i;
                ++checked;
            }
        EXPECT_GE(checked, 2U) << name;
        ASSERT_TRUE(painted().car) << name;
        EXPECT_NEAR(std::hypot(painted().car->x - logged_car->x, painted().car->y - logged_car->y),
                    std::hypot(ahead, left), 1e-6)
            << name << ": the car moves with its path";
    };
    set_sensor(0.0, 2.0);
    expect_moved(-2.0, 0.0, "a sensor 2 m ahead");
    set_sensor(1.5, 0.0);
    expect_moved(0.0, 1.5, "a sensor 1.5 m right");

    // Nested, the lap lies on its track's line, which here runs along the path as logged: the
    // sensor's 1.5 m to the side does not move it there.
    show(wr::TrackMapChannelLayout::nested);
    std::size_t checked = 0;
    for (const widgets::TrackMapLap& lap : map().read(app).frame().laps)
        if (lap.lap.identity == identity) {
            for (std::size_t i = 0; i < lap.path->points.size(); i += 97)
                if (lap.path->points[i] && logged->points[i]) {
                    EXPECT_LT(std::hypot(lap.path->points[i]->x - logged->points[i]->x,
                                         lap.path->points[i]->y - logged->points[i]->y),
                              0.5)
                        << "nested, at " << i;
                    ++checked;
                }
        }
    EXPECT_GT(checked, 10U);
}

// Paints the offset lines and tags of a frame over a plain panel.
// The laps of amg.ibt detected on a track laid 6 m north of the path they were driven on.
traces::test::RealLaps laps_beside_their_track() {
    using namespace telemetry;
    traces::test::RealLaps out{"ibt/amg.ibt", traces::test::read_test_file("ibt/amg.ibt"), {}};
    if (!out.file)
        return out;
    constexpr double north = 6.0 / metres_per_degree;
    const Point finish = traces::test::beside_path(*out.file, 20.0);
    const Point moved_finish{finish.lat + north, finish.lon};
    std::vector<Point> outline;
    for (const Point& p : traces::test::track_along_path(out.file, finish)->points())
        outline.push_back({p.lat + north, p.lon});
    const auto track =
        std::make_shared<const Track>(moved_finish.lat, moved_finish.lon, std::move(outline),
                                      std::vector<Sector>{{std::nullopt, moved_finish}}, "beside");
    for (Lap& lap : LapDetector::from_track(out.file, track).detect_all_laps())
        out.laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    return out;
}

struct SpeedMapBesideTheTrack : SpeedMapOnTwoLaps {
    SpeedMapBesideTheTrack() { run = laps_beside_their_track(); }
};

// Nested laps lie side by side along their track's line, and their cars with them, wherever the
// cars were driven: here up to 6 m beside it, where a layout of one lap draws that lap.
TEST_F(SpeedMapBesideTheTrack, NestedLapsAndTheirCarsLieAlongTheTracksLine) {
    move_cursor(500.0);
    // How far a map point lies from the loaded track's line.
    const auto from_line = [&](telemetry::Vec2 p) {
        const widgets::TrackOnPlane& track = *map().read(app).frame().track;
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < track.points.size(); ++i)
            nearest = std::min(
                nearest,
                telemetry::closest_approach(track.points[i], track.points[i + 1], p).distance);
        return nearest;
    };
    // The farthest from the line of the painted laps' points and cars.
    const auto farthest = [&] {
        double worst = 0.0;
        std::size_t cars = 0;
        for (const widgets::TrackMapLap& lap : map().read(app).frame().laps) {
            if (!lap.painted)
                continue;
            for (std::size_t i = 0; i < lap.path->points.size(); i += 50)
                if (lap.path->points[i])
                    worst = std::max(worst, from_line(*lap.path->points[i]));
            if (lap.car) {
                worst = std::max(worst, from_line(*lap.car));
                ++cars;
            }
        }
        EXPECT_GE(cars, 1U) << "a car at the cursor";
        return worst;
    };
    show(wr::TrackMapChannelLayout::highlighted);
    ASSERT_TRUE(map().read(app).frame().track) << "the laps' track is loaded";
    EXPECT_GT(farthest(), 4.0) << "one lap lies where it was driven";
    show(wr::TrackMapChannelLayout::nested);
    ASSERT_TRUE(coloured());
    EXPECT_LT(farthest(), 0.01) << "nested laps lie on the line";
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "speed_map_nested_on_track.png"));
}

// The laps of amg.ibt cut by a bare finish point, with no track: nothing gives them a line.
traces::test::RealLaps laps_without_a_track() {
    using namespace telemetry;
    traces::test::RealLaps out{"ibt/amg.ibt", traces::test::read_test_file("ibt/amg.ibt"), {}};
    if (!out.file)
        return out;
    const Point finish = traces::test::beside_path(*out.file, 20.0);
    for (Lap& lap : LapDetector::from_points(out.file, finish, {}).detect_all_laps())
        out.laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    return out;
}

struct SpeedMapWithoutATrack : SpeedMapOnTwoLaps {
    SpeedMapWithoutATrack() { run = laps_without_a_track(); }
};

// Nested laps lie along their track's line, so laps whose track has none have no place to lie:
// they keep their places among the nested laps, but draw no path, no pieces and no car, while a
// layout of one lap draws that lap where it was driven. The empty path is made once, not again
// for every frame that moves the cursor.
TEST_F(SpeedMapWithoutATrack, NestedLapsWithoutATrackLineDrawNeitherPathNorCar) {
    app.update(app.global<CursorEntity>().entity,
               [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
    move_cursor(10.0);
    const auto points_of = [](const widgets::TrackMapLap& lap) {
        return std::ranges::count_if(lap.path->points, [](const auto& p) { return p.has_value(); });
    };
    show(wr::TrackMapChannelLayout::highlighted);
    ASSERT_TRUE(coloured());
    for (const widgets::TrackMapLap& lap : map().read(app).frame().laps) {
        ASSERT_FALSE(lap.view->track()) << "the laps have no track";
        if (lap.painted) {
            EXPECT_GT(points_of(lap), 100) << "the highlighted lap where it was driven";
            EXPECT_TRUE(lap.car) << "and its car";
        }
    }
    // Shown as `show` does, but without waiting for pieces that never come.
    edit([](wr::PersistedTrackMapWidget& m) {
        m.channel_layout = wr::TrackMapChannelLayout::nested;
    });
    ASSERT_EQ(map().read(app).saved().channel_layout, wr::TrackMapChannelLayout::nested);
    test_app.draw(handle);
    const auto& nested = map().read(app).frame().laps;
    ASSERT_EQ(nested.size(), 2U);
    std::vector<const widgets::LapPath*> paths;
    for (const widgets::TrackMapLap& lap : nested) {
        EXPECT_TRUE(lap.painted) << "a nested lap without a line still counts among them";
        EXPECT_EQ(points_of(lap), 0);
        EXPECT_FALSE(lap.has_pieces());
        EXPECT_FALSE(lap.car);
        paths.push_back(lap.path.get());
    }
    move_cursor(12.0);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(map().read(app).frame().laps.at(i).path.get(), paths[i]) << "lap " << i;
        EXPECT_FALSE(map().read(app).frame().laps.at(i).car) << "lap " << i;
    }
}

struct OffsetPanel {
    std::shared_ptr<widgets::TrackMapFrame> frame;
    kui::AnyElement render(kui::Window&, kui::Context<OffsetPanel>&) {
        return kui::into_any(kui::div().size_full().child(
            kui::canvas([frame = frame](kui::Bounds bounds, kui::Window& w, kui::App& a) {
                const widgets::MapTransform transform{
                    .scale = 1.0, .map_centre = {}, .screen_centre = bounds.center()};
                widgets::paint_offset_lines(*frame, std::nullopt, transform, bounds, w);
                widgets::paint_offset_tags(*frame, std::nullopt, transform, bounds, w, a);
            }).size_full()));
    }
};

TEST(TrackMapOffsetLines, EachLapWithACarInsideTheMapIsTaggedWithItsOffsetFromTheReference) {
    kui::TestApp test_app;
    auto frame = std::make_shared<widgets::TrackMapFrame>();
    const auto lap_at = [](std::optional<widgets::Vec2> car, std::optional<double> offset) {
        widgets::TrackMapLap lap{};
        lap.colour = kui::Hsla{0.0F, 1.0F, 0.5F, 1.0F};
        lap.car = car;
        lap.offset = offset;
        return lap;
    };
    frame->laps = {lap_at(widgets::Vec2{0, 0}, 0.0), lap_at(widgets::Vec2{40, 30}, -1.234),
                   lap_at(widgets::Vec2{-30, 0}, 2.5), lap_at(widgets::Vec2{900, 0}, 4.0),
                   lap_at(widgets::Vec2{10, -20}, std::nullopt)};
    frame->offset_reference = 0;
    frame->offset_unit = "m";
    const kui::WindowHandle handle = test_app.open_window<OffsetPanel>(
        {300, 200}, [&](kui::Window&, kui::Context<OffsetPanel>&) { return OffsetPanel{frame}; });
    test_app.draw(handle);
    std::vector<std::string> drawn;
    for (const kui::TextPrimitive* line : test_app.window(handle).scene().all<kui::TextPrimitive>())
        drawn.emplace_back(line->line.text());
    // The car far outside the map and the lap without an offset get no tag; the reference none.
    std::ranges::sort(drawn);
    EXPECT_EQ(drawn, (std::vector<std::string>{"1.23 m", "2.50 m"}));
    EXPECT_EQ(test_app.window(handle).scene().all<kui::PathPrimitive>().size(), 3U)
        << "a line to every other car inside the map, tagged or not";
}

// Paints panel 0 of a frame as the map does, in `style`.
struct ChannelPanel {
    std::shared_ptr<widgets::TrackMapFrame> frame;
    widgets::MapPaintStyle style;
    kui::AnyElement render(kui::Window&, kui::Context<ChannelPanel>&) {
        return kui::into_any(kui::div().size_full().child(
            widgets::map_panel_canvas(frame, 0, std::nullopt, style).size_full()));
    }
};

// Every path of a drawn scene, through the layers it is painted in.
void collect_paths(const kui::Scene& scene, std::vector<const kui::PathPrimitive*>& out) {
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* path = std::get_if<kui::PathPrimitive>(&item))
            out.push_back(path);
        else if (const auto* layer = std::get_if<kui::LayerPrimitive>(&item);
                 layer && layer->content)
            collect_paths(*layer->content, out);
    }
}

// Outside the nested layout a lap in channel colours is only its coloured pieces: a lap without
// channel values draws nothing at all, not a plain line. Nested laps add their ribbons.
TEST(TrackMapChannelPainting, OnlyTheColouredPiecesAreDrawnAndNestedLapsAddTheirRibbons) {
    using widgets::ChannelPiece;
    auto path = std::make_shared<widgets::LapPath>();
    for (int i = 0; i <= 4; ++i) {
        path->positions.push_back(10.0 * i);
        path->points.emplace_back(widgets::Vec2{10.0 * i, 0.0});
        path->breaks.push_back(false);
    }
    // The lowest value over the first half, the highest over the second.
    const auto pieces = std::make_shared<const widgets::ChannelPieces>(widgets::ChannelPieces{
        {.from = {0, 0}, .to = {10, 0}, .bucket = 0, .first_in_run = true, .last_in_run = false},
        {.from = {10, 0}, .to = {20, 0}, .bucket = 0, .first_in_run = false, .last_in_run = false},
        {.from = {20, 0}, .to = {30, 0}, .bucket = 47, .first_in_run = false, .last_in_run = false},
        {.from = {30, 0}, .to = {40, 0}, .bucket = 47, .first_in_run = false, .last_in_run = true},
    });
    const kui::Hsla red{0.0F, 1.0F, 0.5F, 1.0F};
    const kui::Hsla blue{0.66F, 1.0F, 0.5F, 1.0F};
    const auto lap = [&](std::uint64_t identity, kui::Hsla colour,
                         std::shared_ptr<const widgets::ChannelPieces> coloured) {
        widgets::TrackMapLap drawn{};
        drawn.lap.identity = identity;
        drawn.path = path;
        drawn.colour = colour;
        drawn.pieces = std::move(coloured);
        return drawn;
    };
    struct Case {
        const char* name;
        wr::TrackMapChannelLayout layout;
        std::vector<std::string> colours;  // of the paths in the order they are painted
    };
    const std::string low = "bucket 0";
    const std::string high = "bucket 47";
    const std::vector<Case> cases = {
        {"reference", wr::TrackMapChannelLayout::reference, {low, high}},
        {"nested",
         wr::TrackMapChannelLayout::nested,
         {"lap 1", "panel", low, high, "lap 2", "panel"}},
    };
    for (const Case& c : cases) {
        kui::TestApp test_app;
        auto frame = std::make_shared<widgets::TrackMapFrame>();
        // The second lap has no value of the channel anywhere.
        frame->laps = {lap(1, red, pieces), lap(2, blue, nullptr)};
        frame->panels.resize(1);
        frame->extent.add(*path);
        wr::PersistedTrackMapWidget saved = speed_map(c.layout);
        const widgets::MapPaintStyle style = widgets::map_paint_style(saved, 14.0F, 2);
        const kui::WindowHandle handle = test_app.open_window<ChannelPanel>(
            {300, 200}, [&](kui::Window&, kui::Context<ChannelPanel>&) {
                return ChannelPanel{frame, style};
            });
        test_app.draw(handle);
        std::vector<const kui::PathPrimitive*> paths;
        collect_paths(test_app.window(handle).scene(), paths);
        const auto name_of = [&](kui::Hsla colour) -> std::string {
            const auto bucket = [&](std::size_t b) {
                return widgets::palette_color(style.palette, style.palette_inverted, b,
                                              widgets::palette_buckets, style.vision);
            };
            if (colour == bucket(0))
                return low;
            if (colour == bucket(47))
                return high;
            if (colour == red)
                return "lap 1";
            if (colour == blue)
                return "lap 2";
            if (colour == orsolt::ui::design::design_color("panel"))
                return "panel";
            return "another colour";
        };
        std::vector<std::string> colours;
        for (const kui::PathPrimitive* drawn : paths)
            colours.push_back(name_of(drawn->color));
        EXPECT_EQ(colours, c.colours) << c.name;
    }
}

// What is painted over what where paths cross: lap bands in the order the selection lists the
// laps, whatever lap is highlighted; nested channel laps with the highlighted one last; the
// best sectors' outlines all beneath every sector's band.
TEST(TrackMapPaintOrder, BandsFollowTheSelectionChannelLapsTheHighlightAndOutlinesLieUnderBands) {
    auto path = std::make_shared<widgets::LapPath>();
    for (int i = 0; i <= 4; ++i) {
        path->positions.push_back(10.0 * i);
        path->points.emplace_back(widgets::Vec2{10.0 * i, 0.0});
        path->breaks.push_back(false);
    }
    const kui::Hsla red{0.0F, 1.0F, 0.5F, 1.0F};
    const kui::Hsla blue{0.66F, 1.0F, 0.5F, 1.0F};
    const auto lap = [&](std::uint64_t identity, kui::Hsla colour) {
        widgets::TrackMapLap drawn{};
        drawn.lap.identity = identity;
        drawn.path = path;
        drawn.colour = colour;
        return drawn;
    };
    wr::PersistedTrackMapWidget bands;
    bands.color_mode = wr::TrackMapColorMode::lap_colors;
    wr::PersistedTrackMapWidget sectors;
    sectors.color_mode = wr::TrackMapColorMode::best_sectors;
    sectors.satellite_visible = true;  // the only map that outlines its sectors
    struct Case {
        const char* name;
        wr::PersistedTrackMapWidget saved;
        std::vector<std::string> colours;  // of the paths in the order they are painted
    };
    const std::vector<Case> cases = {
        {"lap colours", bands, {"panel", "red", "red", "panel", "blue", "blue"}},
        {"nested", speed_map(wr::TrackMapChannelLayout::nested), {"blue", "panel", "red", "panel"}},
        {"best sectors", sectors, {"panel", "panel", "red", "blue"}},
    };
    for (const Case& c : cases) {
        kui::TestApp test_app;
        auto frame = std::make_shared<widgets::TrackMapFrame>();
        frame->laps = {lap(1, red), lap(2, blue)};
        frame->paint_order = {1, 0};  // the first lap is highlighted
        frame->panels.resize(1);
        frame->extent.add(*path);
        if (c.saved.color_mode == wr::TrackMapColorMode::best_sectors) {
            frame->laps.clear();
            frame->paint_order.clear();
            // Two sectors meeting at a right angle.
            frame->sector_pieces = std::make_shared<const std::vector<std::vector<widgets::Vec2>>>(
                std::vector<std::vector<widgets::Vec2>>{{{0, 0}, {20, 0}}, {{20, 0}, {20, 20}}});
            frame->sector_colours = {red, blue};
            frame->extent.add(widgets::Vec2{20, 20});
        }
        const widgets::MapPaintStyle style = widgets::map_paint_style(c.saved, 14.0F, 2);
        const kui::WindowHandle handle = test_app.open_window<ChannelPanel>(
            {300, 200}, [&](kui::Window&, kui::Context<ChannelPanel>&) {
                return ChannelPanel{frame, style};
            });
        test_app.draw(handle);
        std::vector<const kui::PathPrimitive*> paths;
        collect_paths(test_app.window(handle).scene(), paths);
        const auto same_hue = [](kui::Hsla a, kui::Hsla b) {
            return a.h == b.h && a.s == b.s && a.l == b.l;
        };
        std::vector<std::string> colours;
        for (const kui::PathPrimitive* drawn : paths) {
            if (same_hue(drawn->color, red))
                colours.emplace_back("red");
            else if (same_hue(drawn->color, blue))
                colours.emplace_back("blue");
            else if (same_hue(drawn->color, orsolt::ui::design::design_color("panel")))
                colours.emplace_back("panel");
            else
                colours.emplace_back("another colour");
        }
        EXPECT_EQ(colours, c.colours) << c.name;
    }
}

// A lap whose positions break for a stretch shorter on screen than its line is wide is painted
// as two lines with the gap between them open, each ending flat on its run's last point: the
// painted spans along the line keep the proportions of the runs in metres.
TEST(TrackMapChannelPainting, AShortGapStaysOpenAndARunEndsOnItsLastPoint) {
    using widgets::ChannelPiece;
    auto path = std::make_shared<widgets::LapPath>();
    for (const double metres : {0.0, 100.0}) {
        path->positions.push_back(metres);
        path->points.emplace_back(widgets::Vec2{metres, 0.0});
        path->breaks.push_back(false);
    }
    // A run from 0 to 40 m changing colour halfway, a 4 m gap, and a run from 44 to 100 m.
    const auto pieces = std::make_shared<const widgets::ChannelPieces>(widgets::ChannelPieces{
        {.from = {0, 0}, .to = {20, 0}, .bucket = 0, .first_in_run = true, .last_in_run = false},
        {.from = {20, 0}, .to = {40, 0}, .bucket = 20, .first_in_run = false, .last_in_run = true},
        {.from = {44, 0}, .to = {100, 0}, .bucket = 47, .first_in_run = true, .last_in_run = true},
    });
    kui::TestApp test_app;
    auto frame = std::make_shared<widgets::TrackMapFrame>();
    widgets::TrackMapLap lap{};
    lap.lap.identity = 1;
    lap.path = path;
    lap.pieces = pieces;
    frame->laps = {lap};
    frame->panels.resize(1);
    frame->extent.add(*path);
    wr::PersistedTrackMapWidget saved = speed_map(wr::TrackMapChannelLayout::reference);
    saved.channel_line_width = 16.0F;
    const widgets::MapPaintStyle style = widgets::map_paint_style(saved, 14.0F, 1);
    const kui::WindowHandle handle = test_app.open_window<ChannelPanel>(
        {300, 200}, [&](kui::Window&, kui::Context<ChannelPanel>&) {
            return ChannelPanel{frame, style};
        });
    test_app.draw(handle);
    const kui::FrameImage image = test_app.window(handle).capture_frame(test_app.app());
    const kui::Rgba ground = image.pixel(1, 1);
    const auto painted = [&](int column, int row) {
        const kui::Rgba p = image.pixel(column, row);
        return std::abs(p.r - ground.r) + std::abs(p.g - ground.g) + std::abs(p.b - ground.b) >
               0.3F;
    };
    // The row through the middle of the line, found down the middle column.
    const int middle = image.width / 2;
    int top = -1, bottom = -1;
    for (int row = 0; row < image.height; ++row)
        if (painted(middle, row)) {
            top = top < 0 ? row : top;
            bottom = row;
        }
    ASSERT_GE(top, 0) << "the line crosses the middle of the panel";
    const int row = (top + bottom) / 2;
    std::vector<std::pair<int, int>> spans;  // painted columns [first, last] along that row
    for (int column = 0; column < image.width; ++column) {
        if (!painted(column, row))
            continue;
        if (spans.empty() || spans.back().second != column - 1)
            spans.emplace_back(column, column);
        else
            spans.back().second = column;
    }
    ASSERT_EQ(spans.size(), 2U) << "the gap stays open and the colour change leaves no crack";
    const auto width = [](std::pair<int, int> span) { return span.second - span.first + 1; };
    const float px_per_metre = static_cast<float>(spans[1].second + 1 - spans[0].first) / 100.0F;
    ASSERT_LT(4.0F * px_per_metre, static_cast<float>(bottom - top + 1))
        << "the gap is shorter on screen than the line is wide";
    EXPECT_NEAR(static_cast<float>(spans[1].first - spans[0].second - 1), 4.0F * px_per_metre, 1.5F)
        << "the gap";
    EXPECT_NEAR(static_cast<float>(width(spans[0])), 40.0F * px_per_metre, 1.5F) << "first run";
    EXPECT_NEAR(static_cast<float>(width(spans[1])), 56.0F * px_per_metre, 1.5F) << "second run";
}

// A frame of one lap along `path` coloured by `pieces`, its panel painted in `style` into a
// 300 by 200 window: the picture, and the transform the panel was painted with.
struct PaintedPanel {
    kui::FrameImage image;
    widgets::MapTransform transform;
};

PaintedPanel paint_one_lap(std::shared_ptr<widgets::LapPath> path,
                           std::shared_ptr<const widgets::ChannelPieces> pieces,
                           const widgets::MapPaintStyle& style) {
    kui::TestApp test_app;
    auto frame = std::make_shared<widgets::TrackMapFrame>();
    widgets::TrackMapLap lap{};
    lap.lap.identity = 1;
    lap.path = path;
    lap.pieces = std::move(pieces);
    frame->laps = {lap};
    frame->panels.resize(1);
    frame->extent.add(*path);
    const kui::WindowHandle handle = test_app.open_window<ChannelPanel>(
        {300, 200}, [&](kui::Window&, kui::Context<ChannelPanel>&) {
            return ChannelPanel{frame, style};
        });
    test_app.draw(handle);
    return {test_app.window(handle).capture_frame(test_app.app()), frame->panels[0].transform};
}

// A lap turning sharply where its colour changes, on two pieces each shorter on screen than its
// line is wide: the earlier colour is rounded off around the bend's point, so the bend's outside
// shows no notch between the two colours' flat ends.
TEST(TrackMapChannelPainting, AColourChangeAtASharpBendIsJoinedRoundInTheEarlierColour) {
    auto path = std::make_shared<widgets::LapPath>();
    for (const widgets::Vec2 metres : {widgets::Vec2{0, 0}, {40, 0}, {40, 40}}) {
        path->positions.push_back(metres.x + metres.y);
        path->points.emplace_back(metres);
        path->breaks.push_back(false);
    }
    // Along x, a short last stretch of the lowest colour, a right angle at (40, 0), and a short
    // first stretch of the highest colour along y.
    const auto pieces = std::make_shared<const widgets::ChannelPieces>(widgets::ChannelPieces{
        {.from = {0, 0}, .to = {38.5, 0}, .bucket = 0, .first_in_run = true, .last_in_run = false},
        {.from = {38.5, 0},
         .to = {40, 0},
         .bucket = 0,
         .first_in_run = false,
         .last_in_run = false},
        {.from = {40, 0},
         .to = {40, 1.5},
         .bucket = 47,
         .first_in_run = false,
         .last_in_run = false},
        {.from = {40, 1.5},
         .to = {40, 40},
         .bucket = 47,
         .first_in_run = false,
         .last_in_run = true},
    });
    wr::PersistedTrackMapWidget saved = speed_map(wr::TrackMapChannelLayout::reference);
    saved.channel_line_width = 16.0F;
    const widgets::MapPaintStyle style = widgets::map_paint_style(saved, 14.0F, 1);
    const PaintedPanel painted = paint_one_lap(path, pieces, style);
    ASSERT_EQ(painted.image.width, 300) << "a device pixel to a window pixel";
    const kui::Point bend = painted.transform.to_screen({40, 0});
    const kui::Point before = painted.transform.to_screen({38.5, 0});
    const kui::Point after = painted.transform.to_screen({40, 1.5});
    const float half = style.channel_px / 2.0F;
    ASSERT_LT(std::hypot(bend.x - before.x, bend.y - before.y), 0.7F * style.channel_px)
        << "the pieces either side of the bend are short on screen";
    ASSERT_LT(std::hypot(after.x - bend.x, after.y - bend.y), 0.7F * style.channel_px);
    const kui::Rgba ground = painted.image.pixel(1, 1);
    const auto pixel_at = [&](kui::Point p) {
        return painted.image.pixel(static_cast<int>(std::floor(p.x)),
                                   static_cast<int>(std::floor(p.y)));
    };
    const auto distance = [](kui::Rgba a, kui::Rgba b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    };
    // Every pixel well inside the line's half width of the bend's point is painted.
    for (int degrees = 0; degrees < 360; degrees += 5)
        for (const float r : {0.5F * half, half - 2.0F}) {
            const double angle = degrees * std::numbers::pi / 180.0;
            const kui::Point p{bend.x + r * static_cast<float>(std::cos(angle)),
                               bend.y + r * static_cast<float>(std::sin(angle))};
            EXPECT_GT(distance(pixel_at(p), ground), 0.3F)
                << degrees << " degrees, " << r << " px from the bend";
        }
    // Straight out from the bend's corner, where only the earlier colour's joint reaches.
    const float ox = (bend.x - before.x) - (after.x - bend.x);
    const float oy = (bend.y - before.y) - (after.y - bend.y);
    const float out = std::hypot(ox, oy);
    const kui::Point corner{bend.x + ox / out * (half - 2.0F), bend.y + oy / out * (half - 2.0F)};
    const kui::Rgba lowest = kui::to_rgba(widgets::palette_color(
        style.palette, style.palette_inverted, 0, widgets::palette_buckets, style.vision));
    EXPECT_LT(distance(pixel_at(corner), lowest), 0.1F)
        << "the bend's outside, in the earlier colour";
}

// Two nested laps through a right angle, the first with a stretch of pieces shorter on screen
// than a pixel: each lap's coloured line lies on the middle of its ribbon all along, its pieces'
// ends moved to the side as the ribbon's points are, and the short pieces drawn as one.
TEST(TrackMapChannelPainting, NestedColourLinesKeepToTheMiddleOfTheirRibbonsThroughABend) {
    const std::vector<widgets::Vec2> corners{{0, 0}, {20, 0}, {20, 20}};
    std::vector<widgets::Vec2> first{{0, 0}};
    for (int i = 1; i <= 20; ++i)
        first.push_back({0.02 * i, 0});  // a fiftieth of a metre each, well under a pixel
    first.insert(first.end(), {{10, 0}, {20, 0}, {20, 20}});
    auto path_of = [](const std::vector<widgets::Vec2>& points) {
        auto path = std::make_shared<widgets::LapPath>();
        for (const widgets::Vec2 p : points) {
            path->positions.push_back(p.x + p.y);
            path->points.emplace_back(p);
            path->breaks.push_back(false);
        }
        return path;
    };
    auto pieces_of = [](const std::vector<widgets::Vec2>& points, std::uint8_t bucket) {
        widgets::ChannelPieces pieces;
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            pieces.push_back({.from = points[i],
                              .to = points[i + 1],
                              .bucket = bucket,
                              .first_in_run = i == 0,
                              .last_in_run = i + 2 == points.size()});
        return std::make_shared<const widgets::ChannelPieces>(std::move(pieces));
    };
    const kui::Hsla red{0.0F, 1.0F, 0.5F, 1.0F};
    const kui::Hsla blue{0.66F, 1.0F, 0.5F, 1.0F};
    const auto lap = [&](std::uint64_t identity, kui::Hsla colour,
                         const std::vector<widgets::Vec2>& points, std::uint8_t bucket) {
        widgets::TrackMapLap drawn{};
        drawn.lap.identity = identity;
        drawn.path = path_of(points);
        drawn.colour = colour;
        drawn.pieces = pieces_of(points, bucket);
        return drawn;
    };
    kui::TestApp test_app;
    auto frame = std::make_shared<widgets::TrackMapFrame>();
    frame->laps = {lap(1, red, first, 0), lap(2, blue, corners, 47)};
    frame->panels.resize(1);
    frame->extent.add(*frame->laps[0].path);
    const widgets::MapPaintStyle style =
        widgets::map_paint_style(speed_map(wr::TrackMapChannelLayout::nested), 14.0F, 2);
    const kui::WindowHandle handle = test_app.open_window<ChannelPanel>(
        {300, 200}, [&](kui::Window&, kui::Context<ChannelPanel>&) {
            return ChannelPanel{frame, style};
        });
    test_app.draw(handle);
    std::vector<const kui::PathPrimitive*> paths;
    collect_paths(test_app.window(handle).scene(), paths);
    const auto points_of = [&](kui::Hsla colour) {
        std::vector<kui::Point> points;
        for (const kui::PathPrimitive* drawn : paths)
            if (drawn->color == colour)
                for (const kui::PathCommand& c : drawn->path.commands())
                    points.push_back(c.p);
        return points;
    };
    const auto bucket = [&](std::size_t b) {
        return widgets::palette_color(style.palette, style.palette_inverted, b,
                                      widgets::palette_buckets, style.vision);
    };
    const std::pair<kui::Hsla, kui::Hsla> laps[] = {{red, bucket(0)}, {blue, bucket(47)}};
    for (const auto& [ribbon_colour, line_colour] : laps) {
        const std::vector<kui::Point> ribbon = points_of(ribbon_colour);
        const std::vector<kui::Point> line = points_of(line_colour);
        ASSERT_EQ(line.size(), ribbon.size()) << "a point of the line for each of the ribbon";
        ASSERT_GE(ribbon.size(), 3U);
        for (std::size_t i = 0; i < ribbon.size(); ++i) {
            EXPECT_NEAR(line[i].x, ribbon[i].x, 1e-3F) << "point " << i;
            EXPECT_NEAR(line[i].y, ribbon[i].y, 1e-3F) << "point " << i;
        }
    }
    EXPECT_LT(points_of(bucket(0)).size(), first.size()) << "the short pieces are drawn as one";
}

TEST(TrackMapOffsetTag, TheOffsetsSizeWithTwoDecimalsAndItsUnit) {
    EXPECT_EQ(widgets::offset_tag_text(-1.234, "m"), "1.23 m");
    EXPECT_EQ(widgets::offset_tag_text(0.5, ""), "0.50");
}

TEST(TrackMapInset, TheRoomAroundThePathsFollowsTheModeTheWidthAndTheImagery) {
    struct Case {
        const char* name;
        wr::TrackMapColorMode mode;
        wr::TrackMapChannelLayout layout;
        float width;
        std::size_t laps;
        bool satellite;
        wr::TrackMapLineWidth band;
        float inset_px;
    };
    using M = wr::TrackMapColorMode;
    using L = wr::TrackMapChannelLayout;
    using B = wr::TrackMapLineWidth;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"highlighted", M::channel, L::highlighted, 6, 1, false, B::car_width, 6.0F},
        {"per lap", M::channel, L::multiple, 6, 3, false, B::car_width, 7.0F},
        {"three nested", M::channel, L::nested, 6, 3, false, B::car_width, 17.0F},
        {"one nested", M::channel, L::nested, 6, 1, false, B::car_width, 6.0F},
        {"none nested", M::channel, L::nested, 6, 0, false, B::car_width, 1.0F},
        {"car width band", M::lap_colors, L::highlighted, 6, 2, false, B::car_width, 2.5F},
        {"car width band over imagery", M::lap_colors, L::highlighted, 6, 2, true, B::car_width,
         4.0F},
        {"fixed band", M::lap_colors, L::highlighted, 6, 2, false, B::fixed, 4.0F},
        {"thin best sectors", M::best_sectors, L::highlighted, 0.5F, 2, false, B::car_width, 2.25F},
        {"a width not a number counts as 6", M::channel, L::highlighted, nan, 1, false,
         B::car_width, 6.0F},
    };
    for (const Case& c : cases) {
        wr::PersistedTrackMapWidget map;
        map.color_mode = c.mode;
        map.channel_layout = c.layout;
        map.channel_line_width = c.width;
        map.satellite_visible = c.satellite;
        map.lap_line_width = c.band;
        EXPECT_FLOAT_EQ(widgets::track_map_inset_px(map, c.laps, 14.0F), c.inset_px) << c.name;
    }
    wr::PersistedTrackMapWidget map;
    map.color_mode = wr::TrackMapColorMode::channel;
    map.channel_layout = wr::TrackMapChannelLayout::highlighted;
    EXPECT_FLOAT_EQ(widgets::track_map_inset_px(map, 1, 28.0F), 12.0F) << "in rem of the window";
}

TEST(TrackMapLineWidths, ChannelLinesAreDrawnOutlinedAndNestedLapsNarrowWithTheirCount) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Width {
        float saved;
        float drawn_px;
    };
    for (const Width c : {Width{0.2F, 1.0F}, Width{0.9F, 4.5F}, Width{1.0F, 5.0F},
                          Width{16.0F, 20.0F}, Width{nan, 10.0F}, Width{40.0F, 20.0F}}) {
        wr::PersistedTrackMapWidget map;
        map.color_mode = wr::TrackMapColorMode::channel;
        map.channel_layout = wr::TrackMapChannelLayout::highlighted;
        map.channel_line_width = c.saved;
        EXPECT_FLOAT_EQ(widgets::map_paint_style(map, 14.0F).channel_px, c.drawn_px) << c.saved;
    }
    struct Nested {
        std::size_t laps;
        float line_px;
        float step_px;
    };
    for (const Nested c : {Nested{1, 6.0F, 11.0F}, Nested{2, 6.0F, 11.0F}, Nested{3, 6.0F, 11.0F},
                           Nested{5, 3.0F, 8.0F}, Nested{13, 2.0F, 7.0F}}) {
        wr::PersistedTrackMapWidget map;
        map.color_mode = wr::TrackMapColorMode::channel;
        map.channel_layout = wr::TrackMapChannelLayout::nested;
        map.channel_line_width = 6.0F;
        const widgets::MapPaintStyle style = widgets::map_paint_style(map, 14.0F, c.laps);
        EXPECT_TRUE(style.nested);
        EXPECT_FLOAT_EQ(style.nested_line_px, c.line_px) << c.laps << " laps";
        EXPECT_FLOAT_EQ(style.nested_outer_px, c.line_px + 4.0F) << c.laps << " laps";
        EXPECT_FLOAT_EQ(style.nested_inner_px, c.line_px + 2.0F) << c.laps << " laps";
        EXPECT_FLOAT_EQ(style.nested_step_px, c.step_px) << c.laps << " laps";
    }
}

TEST(TrackMapLineWidths, ACarWidthBandGrowsWithTheCarOnScreenAboveItsFloor) {
    wr::PersistedTrackMapWidget map;
    map.color_mode = wr::TrackMapColorMode::lap_colors;
    map.lap_line_width = wr::TrackMapLineWidth::car_width;
    widgets::MapPaintStyle style = widgets::map_paint_style(map, 14.0F);
    const auto at_scale = [](double px_per_m) {
        widgets::MapTransform transform;
        transform.scale = px_per_m;
        return transform;
    };
    struct Case {
        double car_width_m;
        double px_per_m;
        float band_px;
    };
    for (const Case c : {Case{2.0, 10.0, 20.0F}, Case{2.0, 0.1, 3.0F}, Case{0.0, 10.0, 3.0F},
                         Case{2.0, std::numeric_limits<double>::infinity(), 3.0F}}) {
        style.car_width_m = c.car_width_m;
        EXPECT_FLOAT_EQ(widgets::lap_band_px(style, at_scale(c.px_per_m)), c.band_px)
            << c.car_width_m << " m at " << c.px_per_m << " px/m";
    }
    // A fixed band keeps the line width whatever the car.
    map.lap_line_width = wr::TrackMapLineWidth::fixed;
    map.channel_line_width = 6.0F;
    style = widgets::map_paint_style(map, 14.0F);
    style.car_width_m = 2.0;
    EXPECT_FLOAT_EQ(widgets::lap_band_px(style, at_scale(10.0)), 6.0F);
}

// The sectors of the best-sectors colouring are outlined only over satellite imagery, the
// outline 3 design pixels wider than the band, and neighbouring bands leave a gap.
TEST(TrackMapLineWidths, BestSectorsAreOutlinedOnlyOverImageryAndTheirBandsLeaveAGap) {
    wr::PersistedTrackMapWidget map;
    map.color_mode = wr::TrackMapColorMode::best_sectors;
    map.channel_line_width = 6.0F;
    EXPECT_FLOAT_EQ(widgets::map_paint_style(map, 14.0F).sector_outline_px, 0.0F);
    map.satellite_visible = true;
    const widgets::MapPaintStyle style = widgets::map_paint_style(map, 14.0F);
    EXPECT_FLOAT_EQ(style.sector_px, 10.0F);
    EXPECT_FLOAT_EQ(style.sector_outline_px, 13.0F);
    EXPECT_FLOAT_EQ(style.sector_gap_px, 4.0F) << "neighbouring bands are 4 px apart";
    map.channel_line_width = 0.2F;  // a 1 px band: the gap's floor of 3 design pixels
    EXPECT_FLOAT_EQ(widgets::map_paint_style(map, 14.0F).sector_gap_px, 3.0F);
}

TEST(TrackMapNesting, APointAlongALineLiesBetweenThePointsWhoseDistancesHoldIt) {
    using widgets::Vec2;
    // East 10 m, then north 10 m, then a point at the same distance as the one before.
    const widgets::TrackOnPlane line{.points = {{0, 0}, {10, 0}, {10, 10}, {20, 10}},
                                     .distances = {0, 10, 20, 20}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double north = std::numbers::pi / 2.0;
    struct Case {
        const char* name;
        double distance;
        std::optional<Vec2> at;
        double angle;
    };
    const Case cases[] = {
        {"halfway along the first segment", 5, Vec2{5, 0}, 0.0},
        {"on a point: the segment before it", 10, Vec2{10, 0}, 0.0},
        {"along the second segment", 12.5, Vec2{10, 2.5}, north},
        {"below the first distance: the first point", -3, Vec2{0, 0}, 0.0},
        {"beyond the last distance: the last point", 25, Vec2{10, 10}, north},
        {"not a number", nan, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        const auto point = widgets::interpolate_path_point(line, c.distance);
        ASSERT_EQ(point.has_value(), c.at.has_value()) << c.name;
        if (!point)
            continue;
        EXPECT_DOUBLE_EQ(point->at.x, c.at->x) << c.name;
        EXPECT_DOUBLE_EQ(point->at.y, c.at->y) << c.name;
        EXPECT_DOUBLE_EQ(point->angle, c.angle) << c.name;
    }
    const widgets::TrackOnPlane flat{.points = {{3, 4}, {9, 4}}, .distances = {7, 7}};
    const auto first = widgets::interpolate_path_point(flat, 7);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->at.x, 3.0) << "two equal distances give the first point";
    EXPECT_FALSE(widgets::interpolate_path_point({.points = {{0, 0}}, .distances = {0}}, 0))
        << "one point is no line";
    EXPECT_FALSE(
        widgets::interpolate_path_point({.points = {{0, 0}, {1, 0}}, .distances = {0, 1, 2}}, 0))
        << "a distance for every point";
}

TEST(TrackMapNesting, APointMovesAlongTheNormalOfItsRunsDirectionAndGapsStay) {
    using Points = widgets::ScreenPoints;
    // Heading right on screen, then down after the gap: the normal (-dy, dx) points down,
    // then left.
    const Points points{kui::Point{0, 0}, kui::Point{10, 0}, std::nullopt,
                        kui::Point{5, 5}, kui::Point{5, 15}, kui::Point{7, 7}};
    const Points moved = widgets::shifted_sideways({points.begin(), points.begin() + 5}, 2.0F);
    ASSERT_EQ(moved.size(), 5U);
    EXPECT_EQ(*moved[0], (kui::Point{0, 2}));
    EXPECT_EQ(*moved[1], (kui::Point{10, 2}));
    EXPECT_FALSE(moved[2]);
    EXPECT_EQ(*moved[3], (kui::Point{3, 5}));
    EXPECT_EQ(*moved[4], (kui::Point{3, 15}));
    const Points lone{kui::Point{7, 7}};
    EXPECT_EQ(*widgets::shifted_sideways(lone, 2.0F)[0], (kui::Point{7, 7}))
        << "a point without a direction stays";
}

TEST(TrackMapColourLines, EachColourIsOneLinePerRunOfItsPiecesBrokenAtColourChangesAndGaps) {
    using widgets::ChannelPiece;
    // Along the x axis: two pieces of bucket 0, one of bucket 1, one of bucket 0 ending a run,
    // and after a gap one more of bucket 0.
    const auto pieces = std::make_shared<const widgets::ChannelPieces>(widgets::ChannelPieces{
        {.from = {0, 0}, .to = {10, 0}, .bucket = 0, .first_in_run = true, .last_in_run = false},
        {.from = {10, 0}, .to = {20, 0}, .bucket = 0, .first_in_run = false, .last_in_run = false},
        {.from = {20, 0}, .to = {30, 0}, .bucket = 1, .first_in_run = false, .last_in_run = false},
        {.from = {30, 0}, .to = {40, 0}, .bucket = 0, .first_in_run = false, .last_in_run = true},
        {.from = {50, 0}, .to = {60, 0}, .bucket = 0, .first_in_run = true, .last_in_run = true},
    });
    widgets::MapTransform transform;
    transform.screen_centre = {100, 100};
    widgets::TrackMapScreenCache cache;
    const widgets::BucketPaths& lines = cache.buckets(1, pieces, transform, 6.0F, 1.0F);
    const auto subpaths = [](const kui::Path& path) {
        std::vector<std::vector<float>> xs;
        for (const kui::PathCommand& c : path.commands()) {
            if (c.kind == kui::PathCommand::Kind::move_to)
                xs.emplace_back();
            xs.back().push_back(c.p.x);
        }
        return xs;
    };
    const auto x = [&](double metres) { return transform.to_screen({metres, 0}).x; };
    // Where the colour changes inside a run a line reaches half its width (at most half its
    // piece) into the neighbouring colour and is rounded off on the point by a short stroke
    // forth and back through it; at a run's ends it stops on the point.
    const float reach = std::min(3.0F, (x(10) - x(0)) / 2.0F);
    const auto joint = [](float at) {
        return std::vector<float>{at, at + 0.375F, at - 0.375F, at};
    };
    using Runs = std::vector<std::vector<float>>;
    EXPECT_EQ(
        subpaths(lines[0]),
        (Runs{{x(0), x(10), x(20) + reach}, joint(x(20)), {x(30) - reach, x(40)}, {x(50), x(60)}}));
    EXPECT_EQ(subpaths(lines[1]), (Runs{{x(20) - reach, x(30) + reach}, joint(x(30))}));
    EXPECT_TRUE(lines[2].empty());
    const kui::StrokeStyle stroke = widgets::bucket_stroke(6.0F);
    EXPECT_EQ(stroke.cap, kui::LineCap::butt) << "a run ends flat on its last point";
    EXPECT_EQ(stroke.join, kui::LineJoin::round);
}

// A piece of a run that is not drawn (it has no value) leaves a gap the line does not bridge: the
// piece before it reaches past its end and is rounded off there, the piece after it reaches back
// from its start, as inside a run.
TEST(TrackMapColourLines, ARunGoesOnOverAPieceThatIsNotDrawnWithoutBridgingIt) {
    const auto pieces = std::make_shared<const widgets::ChannelPieces>(widgets::ChannelPieces{
        {.from = {0, 0}, .to = {10, 0}, .bucket = 0, .first_in_run = true, .last_in_run = false},
        {.from = {20, 0}, .to = {30, 0}, .bucket = 0, .first_in_run = false, .last_in_run = true},
    });
    widgets::MapTransform transform;
    transform.screen_centre = {100, 100};
    widgets::TrackMapScreenCache cache;
    const widgets::BucketPaths& lines = cache.buckets(1, pieces, transform, 6.0F, 1.0F);
    std::vector<std::vector<float>> subpaths;
    for (const kui::PathCommand& c : lines[0].commands()) {
        if (c.kind == kui::PathCommand::Kind::move_to)
            subpaths.emplace_back();
        subpaths.back().push_back(c.p.x);
    }
    const auto x = [&](double metres) { return transform.to_screen({metres, 0}).x; };
    const float reach = std::min(3.0F, (x(10) - x(0)) / 2.0F);
    using Runs = std::vector<std::vector<float>>;
    EXPECT_EQ(subpaths, (Runs{{x(0), x(10) + reach},
                              {x(10), x(10) + 0.375F, x(10) - 0.375F, x(10)},
                              {x(20) - reach, x(30)}}));
}

}  // namespace
}  // namespace kelvanor::desk
