// The track editor's model: the canvas mapping of the map area, the pointer over the map and on
// the handles, row edits that keep the dragged row, the rotation and the save snapshot.

#include "kelvanor-desk/track_editor/track_editor.hpp"

#include "support/root_window.hpp"

#include "orsolt-ui/input/input_state.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

constexpr double metre = 1.0 / 111194.92664455874;  // degrees of latitude per metre at 0° N

// A straight of `n` points 10 m apart from (0, 0), east–west or north–south.
telemetry::Track straight(std::size_t n, bool north) {
    std::vector<telemetry::Point> points;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = 10.0 * static_cast<double>(i) * metre;
        points.push_back(north ? telemetry::Point{d, 0.0} : telemetry::Point{0.0, d});
    }
    std::vector<telemetry::Sector> sectors{{"Start", points[0]}};
    for (std::size_t at : {20u, 40u, 60u})
        if (at < n)
            sectors.push_back({std::nullopt, points[at]});
    return telemetry::Track(0.0, 0.0, std::move(points), std::move(sectors), "Straight");
}

struct TrackEditorModelTest : ::testing::Test {
    testing::RootWindow w;

    kui::Entity<TrackEditor> editor(const telemetry::Track& track) {
        return TrackEditor::create(prepare_track_editor(track, std::nullopt, false), w.window,
                                   w.app);
    }
    template <class F>
    void change(const kui::Entity<TrackEditor>& e, F&& f) {
        w.app.update(e, [&](TrackEditor& self, kui::Context<TrackEditor>&) { f(self); });
    }
    std::vector<std::string> names(const TrackEditor& e) {
        std::vector<std::string> out;
        for (const auto& row : e.sectors())
            out.push_back(w.app.read(row.name_input).text());
        return out;
    }
};

TEST_F(TrackEditorModelTest, OpensWithARowPerSectorAtItsOutlinePoint) {
    auto e = editor(straight(80, false));
    const TrackEditor& self = e.read(w.app);
    EXPECT_EQ(names(self), (std::vector<std::string>{"Start", "S2", "S3", "S4"}));
    std::vector<std::uint64_t> points;
    for (const auto& row : self.sectors())
        points.push_back(row.start_sample);
    EXPECT_EQ(points, (std::vector<std::uint64_t>{0, 20, 40, 60}));
    EXPECT_EQ(self.track_name(w.app), "Straight");
    EXPECT_FALSE(self.outline().closed);
}

// A sector line drawn beside the outline (as saved by another tool, or after the outline was
// redrawn) opens at the outline point nearest to it, not at the row before it.
TEST_F(TrackEditorModelTest, ASectorOffTheOutlineOpensAtItsNearestPoint) {
    const telemetry::Track on = straight(80, false);
    std::vector<telemetry::Sector> sectors = on.sectors();
    sectors[1].start_point.lat += 3.0 * metre;  // 3 m beside point 20
    sectors[2].start_point.lon += 4.0 * metre;  // 4 m along, nearer 40 than 41
    sectors[3].start_point.lon += 6.0 * metre;  // 6 m along, nearer 61 than 60
    const telemetry::Track beside(0.0, 0.0, on.points(), std::move(sectors), "Straight");
    auto e = editor(beside);
    std::vector<std::uint64_t> points;
    for (const auto& row : e.read(w.app).sectors())
        points.push_back(row.start_sample);
    EXPECT_EQ(points, (std::vector<std::uint64_t>{0, 20, 40, 61}));
}

// A lap's suggested sectors start on points of its own trace: each opens on the first point
// equal to its start from the previous sector's point on, so a lap that passes one spot twice
// puts a sector taken from the second pass there; a start the trace does not hold keeps the
// previous sector's point.
TEST_F(TrackEditorModelTest, ALapsSuggestedSectorsOpenOnThePassTheyWereTakenFrom) {
    // A lap of 100 points whose point 70 passes exactly where point 30 did.
    std::vector<telemetry::Point> trace;
    for (std::size_t i = 0; i < 100; ++i)
        trace.push_back({0.0, 10.0 * static_cast<double>(i) * metre});
    trace[70] = trace[30];
    const telemetry::Point off_trace{5.0 * metre, trace[80].lon};
    struct Case {
        const char* name;
        std::vector<telemetry::Point> starts;
        std::vector<std::uint64_t> rows;
    };
    const std::vector<Case> cases = {
        {"the later pass", {trace[0], trace[50], trace[70]}, {0, 50, 70}},
        {"the earlier pass", {trace[0], trace[30], trace[70]}, {0, 30, 30}},
        {"off the trace", {trace[0], trace[50], off_trace, trace[90]}, {0, 50, 50, 90}},
        {"a first start off the trace", {off_trace, trace[40]}, {0, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedTrackEditor prepared;
        prepared.outline = build_editor_outline(trace);
        for (const telemetry::Point& start : c.starts)
            prepared.sectors.push_back({std::nullopt, start});
        prepared.sector_placement = SectorPlacement::on_trace;
        auto e = TrackEditor::create(std::move(prepared), w.window, w.app);
        std::vector<std::uint64_t> rows;
        for (const auto& row : e.read(w.app).sectors())
            rows.push_back(row.start_sample);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(w.app.read(e.read(w.app).sectors().back().name_input).text(),
                  "S" + std::to_string(c.rows.size()));
    }
}

// The map area is kept when any component changes, and a NaN is never the same as what is kept.
TEST_F(TrackEditorModelTest, OnlyAChangedMapAreaAsksForAnotherRender) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        kui::Bounds next;
        bool changed;
    };
    const kui::Bounds kept{{10, 20}, {400, 200}};
    const std::vector<Case> cases{
        {"the same area", kept, false},           {"x", {{11, 20}, {400, 200}}, true},
        {"y", {{10, 21}, {400, 200}}, true},      {"width", {{10, 20}, {401, 200}}, true},
        {"height", {{10, 20}, {400, 199}}, true}, {"a NaN", {{nan, 20}, {400, 200}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = editor(straight(80, false));
        change(e, [&](TrackEditor& self) {
            EXPECT_TRUE(self.record_map_bounds(kept)) << "the first area is new";
            EXPECT_EQ(self.record_map_bounds(c.next), c.changed);
        });
    }
    auto e = editor(straight(80, false));
    change(e, [&](TrackEditor& self) {
        EXPECT_TRUE(self.record_map_bounds({{nan, 20}, {400, 200}}));
        EXPECT_TRUE(self.record_map_bounds({{nan, 20}, {400, 200}})) << "a NaN again";
    });
}

TEST_F(TrackEditorModelTest, TheCanvasIsTheCentredSquareOfTheMapArea) {
    auto e = editor(straight(80, false));
    change(e, [](TrackEditor& self) {
        self.set_canvas_bounds({{0, 0}, {400, 200}});
        self.viewport().fit({{0, 0}, {400, 200}});
    });
    const TrackEditor& self = e.read(w.app);
    // Unit (0, 0) and (1, 1) at the square's corners, 100 px in from the left.
    const auto& v = self.viewport();
    EXPECT_EQ(v.unit_to_screen({0, 0}, self.canvas_bounds()), (kui::Point{100, 200}));
    EXPECT_EQ(v.unit_to_screen({1, 1}, self.canvas_bounds()), (kui::Point{300, 0}));
    const auto left = v.screen_to_unit({50, 100}, self.canvas_bounds());
    EXPECT_FLOAT_EQ(static_cast<float>(left.x), -0.25F);  // outside the square, still mapped
    // A point drawn at the centre maps back to itself.
    const auto centre = self.pointer_to_world({200, 100});
    const auto drawn = self.world_to_screen(centre);
    EXPECT_NEAR(drawn.x, 200, 1e-3);
    EXPECT_NEAR(drawn.y, 100, 1e-3);
    // The 790 m straight with its 5 % margins spans the 200 px square: centre 395 m east.
    EXPECT_NEAR(centre.x, 395.0, 0.01);
    EXPECT_NEAR(centre.y, 0.0, 0.01);
}

TEST_F(TrackEditorModelTest, DraggingAHandleMovesItsRowAndFollowsItThroughTheList) {
    auto e = editor(straight(80, false));
    change(e, [](TrackEditor& self) {
        self.set_canvas_bounds({{0, 0}, {400, 200}});
        self.viewport().fit({{0, 0}, {400, 200}});
        self.pick_row(1);
    });
    // 651 m east lies past S4's point 60: S2 becomes the last row and stays the dragged one.
    const TrackEditor& self = e.read(w.app);
    const kui::Point at = self.world_to_screen({651.0, 0.0});
    bool moved = false;
    change(e, [&](TrackEditor& s) { moved = s.drag_sector_to_pointer(at); });
    EXPECT_TRUE(moved);
    EXPECT_EQ(names(self), (std::vector<std::string>{"Start", "S3", "S4", "S2"}));
    EXPECT_EQ(self.dragged_row(), 3u);
    EXPECT_EQ(self.sectors()[3].start_sample, 65u);
    change(e, [&](TrackEditor& s) { moved = s.drag_sector_to_pointer(at); });
    EXPECT_FALSE(moved) << "the same point again changes nothing";

    // Removing a row before the dragged one keeps naming the same row; the dragged row itself
    // leaves the index alone.
    change(e, [](TrackEditor& s) { s.remove_sector(1); });
    EXPECT_EQ(self.dragged_row(), 2u);
    EXPECT_EQ(names(self), (std::vector<std::string>{"Start", "S4", "S2"}));
    change(e, [](TrackEditor& s) { s.remove_sector(2); });
    EXPECT_EQ(self.dragged_row(), 2u);
    change(e, [](TrackEditor& s) { s.release_row(); });
    EXPECT_EQ(self.dragged_row(), std::nullopt);
}

TEST_F(TrackEditorModelTest, HoverNamesTheNearestPointAndTheRowUnderThePointer) {
    auto e = editor(straight(80, false));
    change(e, [](TrackEditor& self) {
        self.set_canvas_bounds({{0, 0}, {400, 200}});
        self.viewport().fit({{0, 0}, {400, 200}});
    });
    const TrackEditor& self = e.read(w.app);
    bool changed = false;
    // Far above the straight, over its 30th point.
    const kui::Point above = self.world_to_screen({300.0, 2000.0});
    change(e, [&](TrackEditor& s) { changed = s.hover_at(above); });
    EXPECT_TRUE(changed);
    EXPECT_EQ(self.hovered_point(), 30u);
    change(e, [&](TrackEditor& s) { changed = s.hover_at({above.x + 0.1F, above.y}); });
    EXPECT_FALSE(changed);

    change(e, [&](TrackEditor& s) { changed = s.hover_row(7, true); });
    EXPECT_TRUE(changed);
    change(e, [&](TrackEditor& s) { changed = s.hover_row(8, false); });
    EXPECT_FALSE(changed) << "leaving another row keeps this one";
    change(e, [&](TrackEditor& s) { changed = s.hover_row(8, true); });
    EXPECT_EQ(self.hovered_row(), 8u);
    change(e, [&](TrackEditor& s) { changed = s.hover_row(8, false); });
    EXPECT_EQ(self.hovered_row(), std::nullopt);
}

TEST_F(TrackEditorModelTest, ClickingTheMapAddsANamedFocusedRowInLapOrder) {
    auto e = editor(straight(80, false));
    change(e, [](TrackEditor& self) {
        self.set_canvas_bounds({{0, 0}, {400, 200}});
        self.viewport().fit({{0, 0}, {400, 200}});
    });
    const TrackEditor& self = e.read(w.app);
    TrackEditor::add_sector_at(e, self.world_to_screen({300.0, 0.0}), w.window, w.app);
    EXPECT_EQ(names(self), (std::vector<std::string>{"Start", "S2", "S5", "S3", "S4"}));
    EXPECT_EQ(self.sectors()[2].start_sample, 30u);
    // Past the last row it goes to the end.
    TrackEditor::add_sector_at(e, self.world_to_screen({700.0, 40.0}), w.window, w.app);
    EXPECT_EQ(names(self).back(), "S6");
    EXPECT_EQ(self.sectors().back().start_sample, 70u);
}

TEST_F(TrackEditorModelTest, RotationsAreKeptAsGivenInTheHalfOpenCircle) {
    auto e = editor(straight(80, false));
    const TrackEditor& self = e.read(w.app);
    const std::pair<double, double> cases[] = {{300, -60},   {-180, 180},   {540, 180}, {360, 0},
                                               {12.4, 12.4}, {359.5, -0.5}, {NAN, 0}};
    for (const auto& [value, rotation] : cases) {
        bool changed = false;
        change(e, [&](TrackEditor& s) { changed = s.set_rotation(value); });
        EXPECT_EQ(self.rotation_degrees(), rotation) << value;
        EXPECT_EQ(self.viewport().rotation, static_cast<float>(rotation)) << value;
        change(e, [&](TrackEditor& s) { changed = s.set_rotation(value); });
        EXPECT_FALSE(changed) << value << ": the same rotation again has nothing to redraw";
    }
    change(e, [](TrackEditor& s) { s.auto_rotate(); });
    EXPECT_EQ(self.rotation_degrees(), 0.0) << "an east–west straight is widest unturned";

    auto n = editor(straight(80, true));
    change(n, [](TrackEditor& s) { s.auto_rotate(); });
    EXPECT_EQ(n.read(w.app).rotation_degrees(), 90.0) << "north–south: 90, not -90";
}

TEST_F(TrackEditorModelTest, AnOpenedTracksFractionalRotationIsKeptForTheSave) {
    telemetry::Track track = straight(80, false);
    track.set_rotation(-35.5);
    auto e = editor(track);
    const TrackEditor& self = e.read(w.app);
    EXPECT_EQ(self.rotation_degrees(), -35.5);
    EXPECT_EQ(self.snapshot(w.app).rotation_degrees, -35.5);
}

TEST_F(TrackEditorModelTest, TheSnapshotMatchesUntilTheEditorChanges) {
    auto e = editor(straight(80, false));
    const TrackEditor& self = e.read(w.app);
    const TrackSaveSnapshot snapshot = self.snapshot(w.app);
    EXPECT_EQ(snapshot.name, "Straight");
    ASSERT_EQ(snapshot.sectors.size(), 4u);
    EXPECT_EQ(snapshot.sectors[1], (SectorSaveEntry{"S2", 20}));
    EXPECT_TRUE(self.matches(snapshot, w.app));

    change(e, [](TrackEditor& s) { s.set_sector_point(2, 41); });
    EXPECT_FALSE(self.matches(snapshot, w.app));
    change(e, [](TrackEditor& s) { s.set_sector_point(2, 40); });
    EXPECT_TRUE(self.matches(snapshot, w.app));

    w.app.update(*self.name_input(),
                 [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                     input.select_all(cx);
                     input.replace_text_in_range(std::nullopt, "Straight ", w.window, cx);
                 });
    EXPECT_FALSE(self.matches(snapshot, w.app));
    // The same points in another list are another outline.
    TrackSaveSnapshot copied = self.snapshot(w.app);
    copied.points = std::make_shared<const std::vector<telemetry::Point>>(*copied.points);
    EXPECT_FALSE(self.matches(copied, w.app));
}

}  // namespace
}  // namespace kelvanor::desk
