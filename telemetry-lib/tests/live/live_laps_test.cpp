/*
 * Checks lap finding on a live stream: whether a gap between two samples hides a crossing of the
 * finish line, how producer lap ends are counted, and which lap change each frame reports.
 * Positions come from a synthetic circular track, where an angle turns directly into metres along
 * the lap. The later tests feed whole outings frame by frame, then choose a track, correct rows or
 * finish, and look at the laps and the reported change. The last test checks how two outcomes are
 * folded into one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "live/live_fixture.hpp"
#include "telemetry-lib/live/gap_lap_tracker.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::frame_of;
using testing::live_header;
using testing::live_row;
using testing::samples_frame;

// Turns metres into degrees on a sphere when the circle is built.
constexpr double earth_radius_m = 6371000.0;
constexpr Point centre{43.8, -88.0};

// A point on a circle around `centre`, at an angle counter-clockwise from east.
Point circle_point(double radius_m, double degrees) {
    // Sine gives the north part and cosine the east part, so angle 0 lies due east of the centre
    // and 90 due north.
    const double a = degrees * std::numbers::pi / 180.0;
    const double north = radius_m * std::sin(a);
    const double east = radius_m * std::cos(a);
    // A degree of longitude gets shorter away from the equator, so the east offset is divided by
    // the cosine of the latitude, about 0.72 at 43.8. Without it the circle would be squeezed from
    // east to west and equal angles would no longer be equal distances.
    return {centre.lat + north / earth_radius_m * 180.0 / std::numbers::pi,
            centre.lon + east / (earth_radius_m * std::cos(centre.lat * std::numbers::pi / 180.0)) *
                             180.0 / std::numbers::pi};
}

// The circumference is the lap length, so 2000 m gives a radius of about 318 m and each degree
// covers about 5.6 m.
TrackHandle circle_track(double length_m) {
    const double radius = length_m / (2 * std::numbers::pi);
    std::vector<Point> outline;
    for (int k = 0; k < 360; ++k) {
        outline.push_back(circle_point(radius, k));
    }
    // Repeating the first point closes the loop, making 361 points; otherwise the last degree
    // before the finish would have no segment.
    outline.push_back(outline.front());
    // The finish sits at angle 0, so an angle times the length over 360 is the distance driven
    // since the line.
    const Point finish = outline.front();
    return std::make_shared<const Track>(finish.lat, finish.lon, outline,
                                         std::vector<Sector>{{std::nullopt, finish}}, "Circle");
}

// Two samples of a car standing still at two places of the circle.
TelemetryFile two_samples(double length_m, double from_degrees, double to_degrees, double t0,
                          double t1) {
    // `length_m` must equal the length of the track the file is judged against, or the samples
    // would lie off its outline.
    const double radius = length_m / (2 * std::numbers::pi);
    const Point a = circle_point(radius, from_degrees);
    const Point b = circle_point(radius, to_degrees);
    TelemetrySamples samples = testing::samples_with({t0, t1});
    testing::replace_channel(samples, testing::float_channel("latitude", {a.lat, b.lat}));
    testing::replace_channel(samples, testing::float_channel("longitude", {a.lon, b.lon}));
    return testing::build(std::move(samples));
}

TEST(GapCrossing, WrappedGapIsACrossingAtTheInterpolatedTime) {
    const TrackHandle track = circle_track(2000.0);
    // 288 degrees is 1600 m into the lap and 36 degrees is 200 m into the next, so the car covered
    // 400 m to the line and 200 m beyond it in 5 s. At even speed it crossed two thirds of the way
    // through, at about 13.33 s.
    const TelemetryFile file = two_samples(2000.0, 288.0, 36.0, 10.0, 15.0);
    const GapCrossing verdict = classify_gap_crossing(file, track.get(), 1, {});
    ASSERT_EQ(verdict.kind, GapCrossing::Kind::Crossed);
    EXPECT_NEAR(*verdict.time, 10.0 + 5.0 * 400.0 / 600.0, 0.05);
}

// 90 to 120 degrees is about 167 m in 2 s, a clear stretch away from the line. The other cases
// disturb that verdict: 3 degrees is only 17 m past the line, 90 to 250 degrees is 889 m in one
// second, and a zero time span gives no speed. Producer ends are keyed in nanoseconds; an end at
// 10 s, the very start of the gap, is left out, while one at 10.5 s counts.
TEST(GapCrossing, WhatCannotBeJudgedIsUndetermined) {
    const TrackHandle track = circle_track(2000.0);
    const struct {
        const char* name;
        double length, from, to, t0, t1;
        std::map<std::uint64_t, std::uint64_t> boundaries;
        GapCrossing::Kind kind;
    } cases[] = {
        {"no crossing", 2000, 90, 120, 10, 12, {}, GapCrossing::Kind::NoCrossing},
        {"near the line before", 2000, 3, 40, 10, 12, {}, GapCrossing::Kind::Undetermined},
        {"zero time span", 2000, 90, 120, 10, 10, {}, GapCrossing::Kind::Undetermined},
        {"too far for the time", 2000, 90, 250, 10, 11, {}, GapCrossing::Kind::Undetermined},
        {"two producer ends",
         2000,
         90,
         120,
         10,
         12,
         {{10'500'000'000, 1}, {12'000'000'000, 2}},
         GapCrossing::Kind::Undetermined},
        {"one end at the start does not count",
         2000,
         90,
         120,
         10,
         12,
         {{10'000'000'000, 1}, {12'000'000'000, 1}},
         GapCrossing::Kind::NoCrossing},
        {"short track", 110, 90, 120, 10, 12, {}, GapCrossing::Kind::Undetermined},
    };
    for (const auto& c : cases) {
        // The 110 m case needs a track of its own so that its samples still lie on the outline.
        const TrackHandle used = c.length == 2000 ? track : circle_track(c.length);
        const TelemetryFile file = two_samples(c.length, c.from, c.to, c.t0, c.t1);
        PersistentMap<std::uint64_t, std::uint64_t> boundaries;
        for (const auto& [instant, count] : c.boundaries) {
            boundaries.insert_or_assign(instant, count);
        }
        EXPECT_EQ(classify_gap_crossing(file, used.get(), 1, boundaries).kind, c.kind) << c.name;
    }
    const TelemetryFile file = two_samples(2000, 90, 120, 10, 12);
    // Without a track there is no line to cross, and sample 0 has no sample before it, so there is
    // no gap to judge.
    EXPECT_EQ(classify_gap_crossing(file, nullptr, 1, {}).kind, GapCrossing::Kind::Undetermined);
    EXPECT_EQ(classify_gap_crossing(file, track.get(), 0, {}).kind,
              GapCrossing::Kind::Undetermined);
}

// Only the first id byte is set, which is enough to tell the laps of a test apart.
ProducerLapTiming timing(std::uint8_t id, std::uint64_t revision, std::uint64_t end_ns) {
    ProducerLapTiming lap;
    lap.id[0] = id;
    lap.revision = revision;
    lap.end = TimingBoundary{end_ns, std::nullopt};
    return lap;
}

// An instant without an entry reads as 0, so this cannot tell a removed entry from a zero count;
// the test asks `contains` for that.
std::uint64_t count_at(const ProducerLapIndex& index, std::uint64_t instant) {
    const std::uint64_t* count = index.boundaries.find(instant);
    return count != nullptr ? *count : 0;
}

TEST(ProducerLapIndex, CountsEndInstantsAndReportsTheOnesThatChange) {
    ProducerLapIndex index;
    // Two laps end at the same instant, so it is reported once but counted twice.
    EXPECT_EQ(index.apply_timings({timing(1, 1, 100), timing(2, 1, 100)}, std::nullopt),
              (std::set<std::uint64_t>{100}));
    EXPECT_EQ(count_at(index, 100), 2u);
    // Lap 1 is already known at revision 1, so the same revision with another end is ignored.
    // Revision 2 is newer but keeps the end at 100, so no instant changes.
    EXPECT_TRUE(index.apply_timings({timing(1, 1, 900)}, std::nullopt).empty());
    EXPECT_TRUE(index.apply_timings({timing(1, 2, 100)}, std::nullopt).empty());
    // Moving lap 1 from 100 to 200 reports both the instant it left and the one it reached.
    EXPECT_EQ(index.apply_timings({}, timing(1, 3, 200)), (std::set<std::uint64_t>{100, 200}));
    EXPECT_EQ(count_at(index, 100), 1u);
    ProducerLapIndex before = index;
    // After the generation goes up, lap 2 is accepted again at revision 1, which would have been
    // ignored before. Its move takes the count at 100 to zero, and the entry is removed, not kept
    // at 0.
    ++index.generation;
    EXPECT_EQ(index.apply_timings({timing(2, 1, 300)}, std::nullopt),
              (std::set<std::uint64_t>{100, 300}));
    EXPECT_FALSE(index.boundaries.contains(100));
    // The end at 200 is the same in both copies, so only 100 and 300 differ.
    EXPECT_EQ(changed_boundary_instants(before, index), (std::set<std::uint64_t>{100, 300}));
    EXPECT_EQ(count_at(before, 100), 1u);  // the copy kept its entries
}

TEST(LiveLaps, WithoutAFinishPointTheRunningLapIsTheWholeOuting) {
    auto outing = LiveOuting::create(live_header()).value();
    auto first = outing.apply_frame(samples_frame({live_row(0), live_row(1), live_row(2)}, 1));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->lap_change.kind, LapChange::Kind::Extended);
    ASSERT_TRUE(outing.current_lap().has_value());
    // The end is a position in samples: row 2 is the third sample, although its time is only 0.2
    // s.
    EXPECT_EQ(outing.current_lap()->end, 2.0);
    const LiveFrameOutcome finished = outing.finish();
    EXPECT_EQ(finished.lap_change.kind, LapChange::Kind::Finished);
    EXPECT_EQ(finished.lap_count, 1u);
    EXPECT_FALSE(finished.has_current_lap);
    EXPECT_TRUE(finished.closed);
    // Finishing twice does no harm: the second call reports no lap change.
    EXPECT_EQ(outing.finish().lap_change.kind, LapChange::Kind::None);
}

TEST(LiveLaps, CorrectionsRecomputeOnlyWhatTheyTouch) {
    AklnStreamHeader header = live_header();
    header.finish_point = AklnPoint{47.0, 14.0};
    auto outing = LiveOuting::create(header).value();
    std::vector<AklnSampleRow> rows;
    for (std::uint64_t id = 0; id < 60; ++id) {
        rows.push_back(live_row(id));
    }
    auto appended = outing.apply_frame(samples_frame(rows, 1));
    ASSERT_TRUE(appended.has_value());
    EXPECT_EQ(appended->lap_change.kind, LapChange::Kind::Extended);

    // The rows run to 5.9 s, so rows 55 and 56 are recent enough to be corrected. A new gear
    // leaves the laps where they are and only their values change.
    AklnSampleRow gear = live_row(55, 1);
    gear.values[5] = std::int64_t(4);
    auto values = outing.apply_frame(samples_frame({gear}, 2));
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->lap_change.kind, LapChange::Kind::LapValues);

    AklnSampleRow moved = live_row(56, 1);
    // A moved latitude can shift a crossing, so the laps are found again.
    moved.values[2] = 47.001;
    auto replaced = outing.apply_frame(samples_frame({moved}, 3));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->lap_change.kind, LapChange::Kind::LapsReplaced);

    auto delta = outing.apply_frame(frame_of(AklnTimingDelta{}, 4));
    ASSERT_TRUE(delta.has_value());
    EXPECT_EQ(delta->lap_change.kind, LapChange::Kind::None);
}

// Two laps and a bit around a 2 km circle at 20 m/s, 10 samples a second.
AklnSampleRow circling_row(std::uint64_t id, std::uint32_t revision = 0) {
    const double length = 2000.0;
    const double radius = length / (2 * std::numbers::pi);
    // Each sample advances 2 m, from a start 100 m past the line. The distance is never reset, so
    // the line is crossed at 2000 m (sample 950) and 4000 m (sample 1950).
    const double travelled = 2.0 * static_cast<double>(id) + 100.0;
    const Point at = circle_point(radius, 360.0 * travelled / length);
    AklnSampleRow row = live_row(id, revision);
    row.values[0] = 20.0;
    // At the line the car heads north, heading 0. Driving counter-clockwise turns it left, so the
    // heading falls as the angle grows: 100 m is 18 degrees along and gives 342.
    row.values[1] = std::fmod(360.0 - 360.0 * travelled / length, 360.0);
    row.values[2] = at.lat;
    row.values[3] = at.lon;
    row.values[4] = travelled;
    return row;
}

LiveOuting circling_outing(std::uint64_t samples = 2300) {
    auto outing = LiveOuting::create(live_header()).value();
    std::vector<AklnSampleRow> rows;
    for (std::uint64_t id = 0; id < samples; ++id) {
        rows.push_back(circling_row(id));
    }
    std::uint64_t sequence = 1;
    // Rows go in as frames of 64 with sequences from 1; the last frame is shorter. 2300 rows take
    // 36 frames and 1960 rows take 31.
    for (std::size_t i = 0; i < rows.size(); i += 64) {
        std::vector<AklnSampleRow> part(
            rows.begin() + static_cast<std::ptrdiff_t>(i),
            rows.begin() + static_cast<std::ptrdiff_t>(std::min(i + 64, rows.size())));
        EXPECT_TRUE(outing.apply_frame(samples_frame(part, sequence++)).has_value());
    }
    return outing;
}

TEST(LiveLaps, ChoosingATrackFindsEveryLapAnew) {
    LiveOuting outing = circling_outing();
    EXPECT_TRUE(outing.laps().empty());  // neither a track nor a finish point yet
    // Laps are found over rows that were accepted before the track was known.
    const LiveFrameOutcome chosen = outing.set_finish_track(circle_track(2000.0));
    // The 0 means that no earlier lap stayed as it was.
    EXPECT_EQ(chosen.lap_change, (LapChange{LapChange::Kind::LapsReplaced, 0}));
    EXPECT_EQ(outing.laps().size(), 2u);
    EXPECT_TRUE(outing.current_lap().has_value());

    // The same change in two steps: the lap state is prepared first and takes effect only when
    // installed. A null track on a stream without a finish point gives a state without a tracker.
    LiveLapState state = outing.prepare_lap_state(nullptr);
    EXPECT_FALSE(state.tracker.has_value());
    const LiveFrameOutcome installed = outing.install_lap_state(std::move(state));
    EXPECT_EQ(installed.lap_change, (LapChange{LapChange::Kind::LapsReplaced, 0}));
    EXPECT_TRUE(outing.laps().empty());
    ASSERT_TRUE(outing.current_lap().has_value());
    EXPECT_EQ(outing.current_lap()->end, 2299.0);
}

// Going on without a track, on a stream without a finish point of its own, leaves the timed laps
// and makes the whole outing the running lap.
TEST(LiveLaps, ChoosingNoTrackWithoutAFinishPointKeepsOneRunningLap) {
    LiveOuting outing = circling_outing();
    (void)outing.set_finish_track(circle_track(2000.0));
    ASSERT_EQ(outing.laps().size(), 2u);
    const LiveFrameOutcome none = outing.set_finish_track(nullptr);
    EXPECT_EQ(none.lap_change, (LapChange{LapChange::Kind::LapsReplaced, 0}));
    EXPECT_TRUE(outing.laps().empty());
    ASSERT_TRUE(outing.current_lap().has_value());
    EXPECT_EQ(outing.current_lap()->end, 2299.0);
}

// A value correction leaves the laps that end before its earliest row as they are. The second
// lap ends at sample 1950, inside the tail that may still be corrected.
TEST(LiveLaps, AValueCorrectionCountsTheLapsBeforeItsEarliestRow) {
    LiveOuting outing = circling_outing(1960);
    (void)outing.set_finish_track(circle_track(2000.0));
    ASSERT_EQ(outing.laps().size(), 2u);
    // The 1960 rows used sequences 1 to 31, so the next frame must carry 32.
    std::uint64_t sequence = 32;
    // Sample 1955 comes after both laps, so two stay untouched. Adding 1945 reaches back into the
    // second lap, which ends at 1950, and only one is left before it, although the earlier row is
    // listed last.
    for (const auto& [ids, laps_before] :
         std::vector<std::pair<std::vector<std::uint64_t>, std::uint64_t>>{{{1955}, 2},
                                                                           {{1955, 1945}, 1}}) {
        std::vector<AklnSampleRow> corrected;
        for (const std::uint64_t id : ids) {
            // The sequence doubles as the revision, so the second correction of sample 1955 (33)
            // is newer than the first (32).
            AklnSampleRow row = circling_row(id, static_cast<std::uint32_t>(sequence));
            row.values[5] = std::int64_t(4);
            corrected.push_back(row);
        }
        auto values = outing.apply_frame(samples_frame(corrected, sequence++));
        ASSERT_TRUE(values.has_value());
        EXPECT_EQ(values->lap_change, (LapChange{LapChange::Kind::LapValues, laps_before}));
    }
}

TEST(LiveFrameOutcome, FoldingKeepsTheStrongerLapChangeAndTheNewerState) {
    LiveFrameOutcome older;
    older.lap_change = {LapChange::Kind::LapValues, 4};
    older.discontinuities = {3};
    older.gap = AklnGap{1, 2, 0};
    LiveFrameOutcome newer;
    newer.lap_change = {LapChange::Kind::Extended, 0};
    newer.discontinuities = {9};
    newer.lap_count = 5;
    newer.closed = true;
    // LapValues outranks Extended and stays, while its count drops from 4 to the 2 passed in.
    // Discontinuities are joined, the older gap survives because the newer outcome has none, and
    // the lap count and closed flag come from the newer one.
    older.merge(newer, 2);
    EXPECT_EQ(older.lap_change, (LapChange{LapChange::Kind::LapValues, 2}));
    EXPECT_EQ(older.discontinuities, (std::vector<std::uint64_t>{3, 9}));
    EXPECT_EQ(older.gap, (AklnGap{1, 2, 0}));
    EXPECT_EQ(older.lap_count, 5u);
    EXPECT_TRUE(older.closed);

    LiveFrameOutcome replaced;
    replaced.lap_change = {LapChange::Kind::LapsReplaced, 7};
    // LapsReplaced is stronger than LapValues and takes over, with its 7 lowered to the 1 passed
    // in.
    older.merge(replaced, 1);
    EXPECT_EQ(older.lap_change, (LapChange{LapChange::Kind::LapsReplaced, 1}));
    LiveFrameOutcome quiet;
    LiveFrameOutcome finished;
    finished.lap_change.kind = LapChange::Kind::Finished;
    // Finished wins over no change from either side of the merge.
    quiet.merge(finished, 0);
    EXPECT_EQ(quiet.lap_change.kind, LapChange::Kind::Finished);
    finished.merge(LiveFrameOutcome{}, 0);
    EXPECT_EQ(finished.lap_change.kind, LapChange::Kind::Finished);
}

}  // namespace
}  // namespace kelvanor::telemetry
