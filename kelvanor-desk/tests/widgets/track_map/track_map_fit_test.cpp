// The lap map's automatic fit shows the whole current track, widened a little, however short
// the laps drawn are, and keeps that framing as laps come and go; without a track it fits the
// laps themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <span>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "support/screenshot.hpp"
#include "widgets/widget_row_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::widget_views;
namespace wr = application::records::widgets;
namespace saved_docs = application::records::workspace_document;

// The first fifth of each of the first two laps of amg.ibt, on the track along the whole run.
traces::test::RealLaps first_fifths_of_laps() {
    traces::test::RealLaps run = traces::test::amg_laps();
    for (telemetry::LapPtr& lap : run.laps) {
        auto cut = std::make_shared<telemetry::Lap>(*lap);
        cut->end = cut->start + (cut->end - cut->start) / 5.0;
        lap = std::move(cut);
    }
    return run;
}

struct FittedBox {
    float left = std::numeric_limits<float>::infinity();
    float top = left;
    float right = -left;
    float bottom = -left;
    void add(kui::Point p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    bool inside(kui::Bounds b) const {
        return left >= b.left() && right <= b.right() && top >= b.top() && bottom <= b.bottom();
    }
    // How much of the panel the points fill along the axis that limits them.
    float filled(kui::Bounds b) const {
        return std::max((right - left) / b.size.width, (bottom - top) / b.size.height);
    }
};

FittedBox fitted_box(std::span<const widgets::Vec2> points,
                     const widgets::MapTransform& transform) {
    FittedBox box;
    for (const widgets::Vec2 p : points)
        box.add(transform.to_screen(p));
    return box;
}

FittedBox fitted_box(const widgets::LapPath& path, const widgets::MapTransform& transform) {
    FittedBox box;
    for (const auto& p : path.points)
        if (p)
            box.add(transform.to_screen(*p));
    return box;
}

struct ShortLapsOnATrack : testing::WidgetRowOnRealLaps {
    ShortLapsOnATrack() { run = first_fifths_of_laps(); }
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        wr::PersistedTrackMapWidget map;
        map.color_mode = wr::TrackMapColorMode::lap_colors;
        map.following_car = false;
        map.satellite_visible = false;
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.3F;
        row.widgets.push_back({map});
        // On top, where the window shows it whole.
        record.rows.insert(record.rows.begin(), {row});
        return record;
    }
    const widgets::TrackMapFrame& lap_map() {
        return widget_views<widgets::TrackMapView>(page->read(app), app).front().read(app).frame();
    }
    void redraw() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
};

TEST_F(ShortLapsOnATrack, TheMapFitsTheWholeTrackNotTheLapsAndKeepsItAsLapsGo) {
    ASSERT_TRUE(lap_map().track) << "the laps' track is loaded";
    ASSERT_EQ(lap_map().panels.size(), 1U);
    const widgets::TrackMapPanel panel = lap_map().panels.front();
    const FittedBox track = fitted_box(lap_map().track->points, panel.transform);
    EXPECT_TRUE(track.inside(panel.bounds)) << "the whole track is in view";
    // A margin of 5 % of the track's size on each side, and the room kept for the lines.
    EXPECT_GT(track.filled(panel.bounds), 0.8F);
    EXPECT_LT(track.filled(panel.bounds), 0.92F);
    EXPECT_LT(fitted_box(*lap_map().laps.front().path, panel.transform).filled(panel.bounds), 0.7F)
        << "the short lap covers part of the track";
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "track_map_short_laps.png"));

    // One lap less draws the track as it was.
    const kui::EntityId second = outing->read(app).laps.at(1).id();
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { deselect_lap(s, cx, second, 0); });
    redraw();
    ASSERT_EQ(lap_map().laps.size(), 1U);
    ASSERT_EQ(lap_map().panels.size(), 1U);
    const widgets::MapTransform& kept = lap_map().panels.front().transform;
    EXPECT_EQ(kept.scale, panel.transform.scale);
    EXPECT_EQ(kept.map_centre.x, panel.transform.map_centre.x);
    EXPECT_EQ(kept.map_centre.y, panel.transform.map_centre.y);

    // Without a track the map fits the lap it draws.
    track_state::set_track(std::nullopt, false, false, app);
    redraw();
    ASSERT_FALSE(lap_map().track);
    const widgets::TrackMapPanel lap_fit = lap_map().panels.front();
    const FittedBox lap = fitted_box(*lap_map().laps.front().path, lap_fit.transform);
    EXPECT_TRUE(lap.inside(lap_fit.bounds));
    EXPECT_GT(lap.filled(lap_fit.bounds), 0.9F);
}

}  // namespace
}  // namespace kelvanor::desk
