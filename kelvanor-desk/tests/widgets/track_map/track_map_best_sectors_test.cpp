// A track map colouring best sectors over two real laps of one loaded outing: the track is drawn
// by sector in the comparison's colours, the header names the two sides, and a sector's swap
// makes the lap that set side B's time the reference and side A's lap the highlighted one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "kelvanor-desk/widgets/track_map/map_strokes.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_best_sectors.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_painting.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_sector_tooltip.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"
#include "widgets/widget_row_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::widget_views;
using testing::WidgetRowOnRealLaps;
namespace wr = application::records::widgets;
namespace saved_docs = application::records::workspace_document;

struct BestSectorsMap : WidgetRowOnRealLaps {
    std::optional<kui::Entity<FilesPanel>> panel;

    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.3F;
        wr::PersistedTrackMapWidget map;
        map.color_mode = wr::TrackMapColorMode::best_sectors;
        row.widgets.push_back({map});
        record.rows.insert(record.rows.begin(), {row});
        return record;
    }
    void SetUp() override {
        WidgetRowOnRealLaps::SetUp();
        panel = create_files_panel(app);
        app.update(*panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
            add_outing(p, cx, *outing);
        });
        // Lap 2 is compared with the best of the outing.
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& s, SelectionContext& cx) {
                       set_reference(s, cx, lap(0), 0);
                       highlight_lap(s, cx, lap(1).id());
                   });
        draw();
    }
    void draw() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    LapHandle lap(std::size_t i) {
        return LapHandle::of_lap(outing->read(app).laps.at(i), *outing);
    }
    kui::Entity<widgets::TrackMapView> map() {
        return widget_views<widgets::TrackMapView>(page->read(app), app).front();
    }
    const SelectedLaps& selection() { return app.global<SelectedLapsEntity>().entity.read(app); }
    std::vector<std::string> texts(kui::WindowHandle in) {
        std::vector<std::string> out;
        for (const kui::TextPrimitive* line : test_app.window(in).scene().all<kui::TextPrimitive>())
            out.push_back(line->line.text());
        return out;
    }
    bool shows(kui::WindowHandle in, std::string_view text) { return count(in, text) > 0; }
    std::ptrdiff_t count(kui::WindowHandle in, std::string_view text) {
        const auto drawn = texts(in);
        return std::count(drawn.begin(), drawn.end(), text);
    }
    kui::Point sector_middle() {
        const widgets::TrackMapFrame& frame = map().read(app).frame();
        const auto& piece = frame.sector_pieces->front();
        return frame.panels.front().transform.to_screen(piece[piece.size() / 2]);
    }
};

// Shows the tooltip a view builds, as the window shows it over an element.
struct TooltipHost {
    kui::AnyView tooltip;
    kui::AnyElement render(kui::Window&, kui::Context<TooltipHost>&) {
        return kui::into_any(kui::div().size_full().child(tooltip));
    }
};

TEST_F(BestSectorsMap, TheTrackIsDrawnBySectorInTheComparisonsColours) {
    // The recording holds an out lap and an in lap: neither has a timed sector.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto span = run.laps[i]->sector(0);
        ASSERT_TRUE(span);
        ASSERT_NE(span->status, telemetry::SectorStatus::Complete);
    }
    const widgets::TrackMapFrame& frame = map().read(app).frame();
    ASSERT_TRUE(frame.sector_pieces);
    ASSERT_EQ(frame.sector_pieces->size(), 1U) << "the track has one sector";
    EXPECT_GT(frame.sector_pieces->front().size(), 100U) << "the whole outline";
    ASSERT_TRUE(frame.best_sectors);
    EXPECT_EQ(frame.best_sectors->title, lap_label(app, lap(1)) + " against best of amg");
    EXPECT_EQ(map().read(app).best_sectors_title(test_app.window(handle), app),
              frame.best_sectors->title);
    const auto& [side_a, side_b] = frame.best_sectors->sectors.front();
    EXPECT_FALSE(side_a.lap || side_b.lap) << "an untimed sector sets no best";
    ASSERT_EQ(frame.sector_colours.size(), 1U);
    EXPECT_EQ(frame.sector_colours.front(),
              widgets::sector_design_colours().support.with_alpha(1.0F));
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "best_sectors_map.png"));

    // A click on the sector finds it, but without laps on its sides swaps nothing in; the map's
    // laps are not drawn, so no lap point moves the cursor either.
    ASSERT_FALSE(frame.panels.empty());
    const auto& piece = frame.sector_pieces->front();
    const kui::Point at = frame.panels.front().transform.to_screen(piece[piece.size() / 2]);
    EXPECT_EQ(widgets::map_sector_at(frame, at, 16.0F), 0U);
    // The pointer over the sector marks it as hovered; away from the track it is let go.
    test_app.simulate_mouse_move(handle, at);
    draw();
    EXPECT_EQ(map().read(app).frame().hovered_sector, 0U);
    const kui::Bounds panel = map().read(app).frame().panels.front().bounds;
    test_app.simulate_mouse_move(handle, {panel.left() + 2, panel.top() + 2});
    draw();
    EXPECT_FALSE(map().read(app).frame().hovered_sector);
    const double cursor_before = cursor().value;
    test_app.simulate_mouse_move(handle, at);
    test_app.simulate_mouse_down(handle, at);
    test_app.simulate_mouse_up(handle, at);
    draw();
    EXPECT_EQ(selection().reference->id(), lap(0).id());
    EXPECT_EQ(highlighted_lap(selection())->id(), lap(1).id());
    EXPECT_EQ(cursor().value, cursor_before);

    // One comparison a frame: made for the header's title, the map draws the same one; the
    // next frame makes it again.
    kui::Window& window = test_app.window(handle);
    const auto made = map().read(app).frame_comparison(window, app);
    ASSERT_TRUE(made);
    EXPECT_EQ(map().read(app).frame_comparison(window, app), made);
    test_app.draw(handle);
    EXPECT_EQ(map().read(app).frame().best_sectors, made);
    EXPECT_NE(map().read(app).frame_comparison(window, app), made);
    EXPECT_TRUE(shows(handle, made->title)) << "the header reads its title";
}

// The outing's bests come from its regular laps alone: an in- or out-lap sets no best sector.
TEST_F(BestSectorsMap, OnlyRegularLapsOfTheOutingsSetTheBests) {
    const widgets::BestSectorInputs inputs = widgets::best_sector_inputs(app);
    ASSERT_EQ(inputs.outings.size(), 1u);
    std::vector<std::uint64_t> regular;
    std::size_t complete = 0;
    for (const auto& lap : outing->read(app).laps) {
        const RevisionedLap& held = lap.read(app);
        if (!held.complete)
            continue;
        ++complete;
        if ((*held.lap)->lap_type().is_regular())
            regular.push_back(lap.id());
    }
    ASSERT_LT(regular.size(), complete) << "the recording has complete laps that are not regular";
    std::vector<std::uint64_t> listed;
    for (const widgets::SectorLap& lap : inputs.outings.front().laps)
        listed.push_back(lap.id);
    EXPECT_EQ(listed, regular) << complete << " complete laps";
}

// A loaded outing that is switched off still counts: it is one of the outings whose laps are
// candidates of its side and of `All`, and its name labels its side.
TEST_F(BestSectorsMap, ADisabledOutingStillTakesPartInTheBests) {
    set_outing_enabled(app, *outing, false);
    draw();
    const widgets::BestSectorInputs inputs = widgets::best_sector_inputs(app);
    ASSERT_EQ(inputs.outings.size(), 1u);
    EXPECT_EQ(inputs.outings.front().id, outing->id());
    EXPECT_EQ(widgets::best_sector_side_label({widgets::BestSectorSide::Kind::outing, outing->id()},
                                              inputs),
              "amg");
}

TEST(SectorPickReach, IsHalfTheDrawnLineAndSixDesignPixels) {
    struct Case {
        float line_width;
        float rem_px;
        float reach_px;
    };
    for (const Case c : {Case{6.0F, 14.0F, 11.0F}, Case{0.2F, 14.0F, 6.5F},
                         Case{std::numeric_limits<float>::quiet_NaN(), 14.0F, 11.0F},
                         Case{30.0F, 14.0F, 16.0F}, Case{6.0F, 28.0F, 22.0F}})
        EXPECT_FLOAT_EQ(widgets::sector_pick_reach_px(c.line_width, c.rem_px), c.reach_px)
            << c.line_width << " at a rem of " << c.rem_px;
}

// A sector is picked by the track point nearest the pointer, in the map's one panel: the sector
// holding that point's track distance, the first of two that share it, when the point is drawn
// within reach. A pointer between two far apart points of the track reaches neither.
TEST(SectorPicking, TheNearestTrackPointWithinReachNamesTheSectorHoldingItsDistance) {
    // Four points along the plane's x axis, drawn one pixel per metre about (100, 50) in a panel
    // 200 by 100 pixels, and about (300, 50) in a second panel beside it. Sectors: 0 to 100 m and
    // 100 to 180 m.
    widgets::TrackMapFrame frame;
    widgets::MapTransform transform;
    transform.screen_centre = {100, 50};
    widgets::MapTransform beside = transform;
    beside.screen_centre = {300, 50};
    frame.panels = {{.bounds = {{0, 0}, {200, 100}}, .transform = transform, .lap = std::nullopt},
                    {.bounds = {{200, 0}, {200, 100}}, .transform = beside, .lap = 0}};
    const std::vector<widgets::Vec2> points{{-90, 0}, {-10, 0}, {10, 0}, {90, 0}};
    frame.track = std::make_shared<const widgets::TrackOnPlane>(
        widgets::TrackOnPlane{.points = points, .distances = {0, 80, 100, 180}});
    frame.sector_pieces = std::make_shared<const std::vector<std::vector<widgets::Vec2>>>(
        std::vector<std::vector<widgets::Vec2>>{{points[0], points[1], points[2]},
                                                {points[2], points[3]}});
    frame.sector_bounds = {0, 100, 180};
    struct Case {
        const char* name;
        kui::Point at;
        std::optional<std::size_t> sector;
    };
    const Case cases[] = {
        {"on a point inside the first sector", {90, 50}, 0},
        {"near a point of the second sector", {186, 56}, 1},
        {"on the boundary both sectors hold", {110, 50}, 0},
        {"just within reach of a point", {110, 34}, 0},
        {"just beyond reach of a point", {110, 33}, std::nullopt},
        {"on the line between two far points", {150, 50}, std::nullopt},
        {"on the panel's right edge", {200, 50}, std::nullopt},
        {"on a point drawn in the second panel", {310, 50}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widgets::map_sector_at(frame, c.at, 16.0F), c.sector) << c.name;
    // A sector without a finite boundary holds no distance.
    frame.sector_bounds = {std::numeric_limits<double>::quiet_NaN(), 100, 180};
    EXPECT_FALSE(widgets::map_sector_at(frame, {90, 50}, 16.0F));
    EXPECT_EQ(widgets::map_sector_at(frame, {110, 50}, 16.0F), 1U);
}

// A pointer picks a sector only as near to its line as the line is drawn wide.
TEST_F(BestSectorsMap, APointerPicksASectorOnlyNearItsDrawnLine) {
    const widgets::TrackMapFrame& frame = map().read(app).frame();
    ASSERT_TRUE(frame.sector_pieces);
    ASSERT_FALSE(frame.panels.empty());
    const auto& piece = frame.sector_pieces->front();
    const auto& transform = frame.panels.front().transform;
    const kui::Point a = transform.to_screen(piece[piece.size() / 2]);
    const kui::Point b = transform.to_screen(piece[piece.size() / 2 + 1]);
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    ASSERT_GT(length, 0.0F);
    // Off the line along its normal: the map's line of 6 reaches 11 pixels at a rem of 14.
    const auto off_line = [&](float px) {
        return kui::Point{a.x - (b.y - a.y) / length * px, a.y + (b.x - a.x) / length * px};
    };
    const float rem = test_app.window(handle).rem_size();
    ASSERT_FLOAT_EQ(widgets::sector_pick_reach_px(map().read(app).saved().channel_line_width, rem),
                    11.0F * rem / 14.0F);
    test_app.simulate_mouse_move(handle, off_line(9.0F * rem / 14.0F));
    draw();
    EXPECT_EQ(map().read(app).frame().hovered_sector, 0U) << "within reach";
    test_app.simulate_mouse_move(handle, off_line(13.0F * rem / 14.0F));
    draw();
    EXPECT_FALSE(map().read(app).frame().hovered_sector) << "beyond the drawn line";
}

TEST_F(BestSectorsMap, ARightDragFollowsThePointerPastTheMapAndEndsWhereverItIsReleased) {
    const kui::Bounds panel = map().read(app).frame().panels.front().bounds;
    const kui::Point start = panel.center();
    const kui::Point below_map{start.x + 20, panel.bottom() + 40};
    ASSERT_LT(below_map.y, 900.0F) << "still inside the window";
    kui::Window& window = test_app.window(handle);
    window.dispatch_mouse_down(kui::MouseDownEvent{kui::MouseButton::right, start, {}, 1});
    const widgets::TrackMapViewport before = map().read(app).viewport();
    window.dispatch_mouse_move(kui::MouseMoveEvent{below_map, kui::MouseButton::right, {}});
    test_app.run_until_parked();
    const widgets::TrackMapViewport& moved = map().read(app).viewport();
    EXPECT_NE(moved.ty, before.ty) << "the map follows a drag that left it";
    EXPECT_TRUE(moved.right_drag) << "leaving the map does not end the drag";
    window.dispatch_mouse_up(kui::MouseUpEvent{kui::MouseButton::right, below_map, {}, 1});
    EXPECT_FALSE(map().read(app).viewport().right_drag) << "released outside the map";
}

TEST_F(BestSectorsMap, ASectorSwapMakesSideBsLapTheReferenceAndSideAsTheHighlightedLap) {
    const auto side = [&](std::size_t i) {
        widgets::SectorLap lap_of{};
        lap_of.id = lap(i).id();
        return widgets::SectorBest{.lap = lap_of, .time = 30.0};
    };
    widgets::BestSectorComparison comparison;
    comparison.sectors = {{side(0), side(1)}};
    app.update(app.global<CursorEntity>().entity,
               [](CursorState& c, CursorContext& cx) { set_value(c, cx, 1234.0, 0); });
    const double cursor_before = cursor().value;
    ASSERT_TRUE(widgets::swap_in_sector(comparison, 0, app));
    draw();
    EXPECT_EQ(selection().reference->id(), lap(1).id());
    EXPECT_EQ(highlighted_lap(selection())->id(), lap(0).id());
    EXPECT_EQ(cursor().value, cursor_before) << "the swap leaves the cursor where it was";
    EXPECT_EQ(selection().entries.size(), 2U) << "both laps were listed already";
    // A sector outside the comparison, or one without a lap on a side, changes nothing.
    EXPECT_FALSE(widgets::swap_in_sector(comparison, 1, app));
    comparison.sectors.front().second.lap.reset();
    EXPECT_FALSE(widgets::swap_in_sector(comparison, 0, app));
    EXPECT_EQ(selection().reference->id(), lap(1).id());
}

TEST_F(BestSectorsMap, WithoutATrackThereIsNoComparisonAndNoSectorToClick) {
    track_state::set_track(std::nullopt, false, false, app);
    draw();
    const widgets::TrackMapFrame& frame = map().read(app).frame();
    EXPECT_FALSE(frame.best_sectors);
    EXPECT_FALSE(frame.sector_pieces);
    EXPECT_FALSE(map().read(app).best_sectors_title(test_app.window(handle), app));
    EXPECT_FALSE(widgets::map_sector_at(frame, {700, 100}, 16.0F));
}

TEST_F(BestSectorsMap, AHoveredSectorShowsThePointingHandAndItsTooltipUntilThePointerLeaves) {
    kui::Window& window = test_app.window(handle);
    // The page's sector strip names the sector too.
    const auto elsewhere = count(handle, "S1");
    const kui::Point at = sector_middle();
    test_app.simulate_mouse_move(handle, at);
    draw();
    EXPECT_EQ(window.cursor_style(), kui::CursorStyle::pointing_hand);
    EXPECT_EQ(count(handle, "S1"), elsewhere) << "not before the hover delay";
    test_app.advance_clock(std::chrono::milliseconds(600));
    draw();
    // The track names no sector, and neither lap has a time in it: the title alone.
    EXPECT_EQ(count(handle, "S1"), elsewhere + 1);
    EXPECT_TRUE(testing::save_screenshot(window, app, "best_sectors_tooltip.png"));

    const kui::Bounds panel = map().read(app).frame().panels.front().bounds;
    test_app.simulate_mouse_move(handle, {panel.left() + 2, panel.top() + 2});
    draw();
    EXPECT_NE(window.cursor_style(), kui::CursorStyle::pointing_hand);
    test_app.advance_clock(std::chrono::milliseconds(600));
    draw();
    EXPECT_EQ(count(handle, "S1"), elsewhere);
}

TEST_F(BestSectorsMap, ASectorTooltipNamesTheSectorAndBothLapsWithTheirTimesAndDifference) {
    EXPECT_EQ(widgets::sector_tooltip_title(0, {}), "S1");
    EXPECT_EQ(widgets::sector_tooltip_title(1, {"", "Hairpin"}), "S2: Hairpin");
    EXPECT_EQ(widgets::sector_tooltip_title(0, {""}), "S1") << "a blank name is left out";

    const auto side = [&](std::size_t i, double time) {
        widgets::SectorLap lap_of{};
        lap_of.id = lap(i).id();
        lap_of.label = i == 0 ? "Lap A" : "Lap B";
        return widgets::SectorBest{.lap = lap_of, .time = time};
    };
    widgets::BestSectorComparison comparison;
    comparison.sectors = {{side(0, 30.25), side(1, 30.0)}};
    const kui::WindowHandle shown = test_app.open_window<TooltipHost>(
        {500, 300}, [&](kui::Window& w, kui::Context<TooltipHost>& cx) {
            return TooltipHost{widgets::build_sector_tooltip(comparison, 0, w, cx.app())};
        });
    test_app.draw(shown);
    for (const char* text : {"S1", "Lap A", "Lap B", "30.250", "30.000", "+0.250  +0.8%"})
        EXPECT_TRUE(shows(shown, text)) << text;
}

TEST(MapStrokes, AShortenedRunLosesItsLengthFromBothEndsAlongTheLine) {
    using Points = std::vector<std::optional<kui::Point>>;
    const Points bent{kui::Point{0, 0}, kui::Point{10, 0}, kui::Point{10, 10}};
    struct Case {
        const char* name;
        Points points;
        float by;
        Points expected;
    };
    const Case cases[] = {
        {"cut within the end segments",
         bent,
         2.0F,
         {kui::Point{2, 0}, kui::Point{10, 0}, kui::Point{10, 8}}},
        {"a cut past a corner drops it",
         {kui::Point{0, 0}, kui::Point{2, 0}, kui::Point{2, 10}, kui::Point{12, 10}},
         4.0F,
         {kui::Point{2, 2}, kui::Point{2, 10}, kui::Point{8, 10}}},
        {"a short run keeps its middle half",
         {kui::Point{0, 0}, kui::Point{8, 0}},
         10.0F,
         {kui::Point{2, 0}, kui::Point{6, 0}}},
        {"a run without length is kept",
         {kui::Point{3, 3}, kui::Point{3, 3}},
         1.0F,
         {kui::Point{3, 3}, kui::Point{3, 3}}},
    };
    for (const Case& c : cases) {
        const Points got = widgets::shortened_run(c.points, c.by);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i]->x, c.expected[i]->x, 1e-4) << c.name << " point " << i;
            EXPECT_NEAR(got[i]->y, c.expected[i]->y, 1e-4) << c.name << " point " << i;
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
