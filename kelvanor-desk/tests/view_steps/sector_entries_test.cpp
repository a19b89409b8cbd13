/*
 * Checks the sector rows of the track editor, from the text that places a sector start before the
 * next cue point to the entries that get saved. The position texts need only a plain context,
 * whereas the entries hold name inputs and so are built inside a test window. That last test
 * follows sectors from coordinates through snapping to their saved form.
 */
#include "kelvanor-desk/track_editor/sector_entries.hpp"
#include "kelvanor-desk/track_editor/sector_row_state.hpp"

#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using telemetry::DistanceUnit;

TEST(SectorPosition, DescribesTheGapToTheNextCuePoint) {
    const double distances[] = {0, 100, 380, 900, 1000};
    // The second member selects the wording: 0 reads as braking and 1 as lift.
    const TrackCuePoint cues[] = {{100, 0}, {500, 1}, {950, 0}};
    struct Case {
        const char* name;
        // An index into the outline distances, not a distance: 2 means 380 m, and 5 is one past
        // the end.
        std::uint64_t start;
        bool closed;
        // Holds its own copy of the cue points, filled from the array above through a pointer
        // range.
        std::vector<TrackCuePoint> cues;
        telemetry::ConcreteUnit unit;
        std::optional<std::string> text;
    };
    // From 380 m the next cue is at 500 m, which leaves 120 m, or 393.7 ft shown as 394. On the
    // closed track, 1000 m lies past the last cue, so the gap runs over the finish to the cue at
    // 100 m: 1200 - 1000 + 100 = 300 m. An open track has no such wrap and gives no text.
    const Case cases[] = {
        {"braking ahead", 0, false, {cues, cues + 3}, DistanceUnit::Meters, "100 m before braking"},
        {"a cue point at the start is the one described",
         1,
         false,
         {cues, cues + 3},
         DistanceUnit::Meters,
         "0 m before braking"},
        {"lift ahead", 2, false, {cues, cues + 3}, DistanceUnit::Meters, "120 m before lift"},
        {"feet", 2, false, {cues, cues + 3}, DistanceUnit::Feet, "394 ft before lift"},
        {"past the last cue on an open track",
         4,
         false,
         {cues, cues + 3},
         DistanceUnit::Meters,
         std::nullopt},
        {"past the last cue on a closed track wraps",
         4,
         true,
         {cues, cues + 3},
         DistanceUnit::Meters,
         "300 m before braking"},
        {"no cue points", 0, true, {}, DistanceUnit::Meters, std::nullopt},
        {"a start beyond the outline",
         5,
         true,
         {cues, cues + 3},
         DistanceUnit::Meters,
         std::nullopt},
    };
    for (const Case& c : cases) {
        const SectorPositionContext context{.outline_distances_m = distances,
                                            .cue_points = c.cues,
                                            .closed = c.closed,
                                            .lap_length_m = 1200,
                                            .distance_unit = c.unit};
        EXPECT_EQ(describe_sector_position(context, c.start), c.text) << c.name;
    }
}

TEST(SectorPosition, AGapRoundingToZeroFromBelowShowsNoMinusSign) {
    // A lap length a little short of the position puts the wrapped gap just below zero.
    const double distances[] = {1000};
    const TrackCuePoint cues[] = {{0.0, 0}};
    const SectorPositionContext context{.outline_distances_m = distances,
                                        .cue_points = cues,
                                        .closed = true,
                                        .lap_length_m = 999.7,
                                        .distance_unit = DistanceUnit::Meters};
    // The wrapped gap is 999.7 - 1000 + 0 = -0.3 m, which plain rounding would print as "-0".
    EXPECT_EQ(describe_sector_position(context, 0), "0 m before braking");
}

TEST(SectorRows, Labels) {
    // Index 0 is shown as 1, while a given name is used whatever the index.
    EXPECT_EQ(sector_label(std::nullopt, 0), "S1");
    EXPECT_EQ(sector_label("Pit", 4), "Pit");
}

TEST(SectorRowState, EveryRowButTheFirstCanBeDeleted) {
    EXPECT_FALSE(sector_row_deletable(0));
    EXPECT_TRUE(sector_row_deletable(1));
}

// Minimal root view that keeps the entries alive with the window. It draws an empty div because
// the test reads the entries themselves and not the screen.
struct EditorHost {
    std::vector<EditorSectorEntry> entries;
    kui::AnyElement render(kui::Window&, kui::Context<EditorHost>&) {
        return kui::into_any(kui::div());
    }
};

TEST(TrackEditorSectorEntries, NameInputsHoldTheLabelsAndStartsSnapToTheNearestOutlinePoint) {
    kui::TestApp t;
    orsolt::ui::init(t.app());
    const telemetry::Point origin{45.0, 9.0};
    const telemetry::Point points[] = {{45.0, 9.0}, {45.001, 9.0}, {45.002, 9.0}, {45.003, 9.0}};
    // The outline is projected around the same origin that is later passed along with the sectors,
    // so that both are measured in one local frame.
    const auto outline = telemetry::project_to_local_meters(points, origin.lat, origin.lon);
    // The named sector starts at 45.00195, between points 1 and 2 but only 0.00005 degrees from
    // point 2, so it must snap to index 2. The others lie exactly on points 0 and 3.
    const telemetry::Sector sectors[] = {
        {std::nullopt, points[0]}, {"Chicane", {45.00195, 9.0}}, {std::nullopt, points[3]}};
    const auto handle = t.open_window<EditorHost>({200, 100}, [&](kui::Window& window,
                                                                  kui::Context<EditorHost>& cx) {
        // Built in this callback because the entries need both the window and its app.
        return EditorHost{track_editor_sector_entries(sectors, origin, outline, window, cx.app())};
    });
    // The window holds its root without the concrete type, so it is cast back to the host before
    // the app can read its entries.
    const auto host = *t.window(handle).root().downcast<EditorHost>();
    const auto& entries = t.app().read(host).entries;
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].start_sample, 0U);
    EXPECT_EQ(entries[1].start_sample, 2U);
    EXPECT_EQ(entries[2].start_sample, 3U);
    // A named sector keeps its name without shifting the others' numbers; the texts are saved
    // as typed.
    EXPECT_EQ(sector_save_entries(entries, t.app()),
              (std::vector<SectorSaveEntry>{{"S1", 0}, {"Chicane", 2}, {"S3", 3}}));
}

}  // namespace
}  // namespace kelvanor::desk
