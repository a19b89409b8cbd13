/*
 * Checks how a lap is cut out of its source and written as a telemetry file of its own. A clip
 * holds the whole samples of the lap, interpolated rows where a boundary falls between samples,
 * and neighbouring samples as context, with time and distance counted from its first row. Plain
 * laps, laps shifted along an axis and optimal laps pieced together from several laps all go
 * through the same clip helper. Expected rows are worked out from sample indexes: at 10 Hz, index
 * 10.4 means 1.04 s.
 */
#include "telemetry-lib/laps/lap_clipping.hpp"

#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

FileHandle ten_hertz_outing() {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(200, 60.0);
    return builder.build();
}

// Start and end are sample indexes and may be fractional. The confirmation stays unset, and tests
// that need one set it afterwards.
Lap lap_of(const FileHandle& file, double start, double end, LapType kind) {
    Lap lap;
    lap.file = file;
    lap.start = start;
    lap.end = end;
    lap.kind = kind;
    return lap;
}

// A failed clip is recorded here and comes back as null, so callers assert on the handle before
// they use it.
FileHandle clip(const LapView& view) {
    auto file = clip_to_file(view, "clip", {}, std::nullopt);
    EXPECT_TRUE(file) << (file ? "" : file.error());
    return file ? *file : nullptr;
}

TEST(LapClipping, AddsContextAndBoundarySamplesByLapKind) {
    const FileHandle source = ten_hertz_outing();
    struct Case {
        std::string name;
        double start;
        double end;
        LapType kind;
        std::optional<std::uint64_t> confirmation;
        std::uint64_t samples;
        double first_distance;  // source distance of the first row, relative to the lap start
    };
    // The regular lap has 1 context row, 10 whole samples, 1 boundary row and 1 closing context
    // row, 13 in all; the in-lap loses the closing row and has 12. From sample 0 there are 21
    // whole samples and a boundary, so 22. A start exactly on sample 11 needs no boundary row but
    // still takes sample 10 as context: 1 + 10 + 1 = 12.
    const Case cases[] = {
        // Sample 10 (context), 11..20, the boundary at 20.3, sample 21 (context).
        {"regular lap", 10.4, 20.3, LapType::regular(7), 21, 13, -0.4},
        {"in-lap: no context at the end", 10.4, 20.3, LapType::of(LapKind::InLap), 21, 12, -0.4},
        {"lap from sample 0: no sample before it", 0.0, 20.3, LapType::of(LapKind::InLap),
         std::nullopt, 22, 0.0},
        {"lap starting on sample 11: context sample 10", 11.0, 20.3, LapType::of(LapKind::InLap),
         std::nullopt, 12, -1.0},
    };
    for (const Case& c : cases) {
        Lap lap = lap_of(source, c.start, c.end, c.kind);
        lap.confirmation = c.confirmation;
        const FileHandle file = clip(lap);
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->sample_count(), c.samples) << c.name;
        EXPECT_DOUBLE_EQ(file->time_at_sample(0), 0.0) << c.name;
        const auto props = file->metadata();
        // The lap number is written to the metadata for regular laps only, because the other kinds
        // have none to carry.
        EXPECT_EQ(props.contains(kSourceLapNumberKey), c.kind.is_regular()) << c.name;
        if (c.kind.is_regular()) {
            EXPECT_EQ(props.at(kSourceLapNumberKey), "7");
        }
    }
}

TEST(LapClipping, RebasesTimeAndDistanceAndKeepsOrder) {
    const FileHandle source = ten_hertz_outing();
    const Lap lap = lap_of(source, 10.4, 20.3, LapType::regular(7));
    const FileHandle file = clip(lap);
    ASSERT_TRUE(file);
    for (std::uint64_t i = 1; i < file->sample_count(); ++i) {
        EXPECT_GT(file->time_at_sample(i), file->time_at_sample(i - 1));
    }
    // Sample 11 of the source is the second row: 0.1 s after sample 10.
    EXPECT_NEAR(file->time_at_sample(1), 0.1, 1e-9);
    // Row 0 is sample 10 and rows 1 to 10 are samples 11 to 20, so the boundary is row 11. It lies
    // at 2.03 s in the source and the clip starts at 1.0 s, which leaves 1.03 s.
    EXPECT_NEAR(file->time_at_sample(11), 1.03, 1e-9);  // the boundary at 20.3
    // Distance is counted from the context row, not from the start of the lap at 10.4, so the
    // first row reads exactly 0.
    const auto d = file->mandatory_value_at_sample(MandatoryValueRole::Distance, 0);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(*d, 0.0);
    EXPECT_TRUE(file->position_at_sample(0));
}

TEST(LapClipping, EventsAreCutToTheLapAndDiscontinuitiesCarried) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(10, 60.0).gap(1, 60.0).drive(10, 60.0);
    const FileHandle source = builder.build();
    // The clip starts at 1.0 s and the first whole sample of the lap is at 1.1 s. This event is
    // cut to begin there, so it runs from 0.1 to 0.3 s in the clip.
    ASSERT_TRUE(source->insert_event(TelemetryEvent{"straddles", 0.9, 1.3, "marker", {}, {}}));
    // This one ends before the lap starts at 1.04 s. It overlaps the context row alone, so it must
    // not appear in the clip.
    ASSERT_TRUE(source->insert_event(TelemetryEvent{"context only", 1.0, 1.02, "marker", {}, {}}));
    ASSERT_TRUE(
        source->insert_event(TelemetryEvent{"instant", 1.5, std::nullopt, "marker", {}, {}}));
    const Lap lap = lap_of(source, 10.4, 150.0, LapType::of(LapKind::InLap));
    const FileHandle file = clip(lap);
    ASSERT_TRUE(file);
    const auto events = file->events().by_time();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->id, "straddles");
    EXPECT_NEAR(events[0]->timestamp, 0.1, 1e-9);
    EXPECT_NEAR(*events[0]->end_timestamp, 0.3, 1e-9);
    EXPECT_EQ(events[1]->id, "instant");
    // An event without an end stays an instant; it does not gain an end at the edge of the lap.
    EXPECT_FALSE(events[1]->end_timestamp);
    // The gap starts at source sample 100, the 91st row after the context sample.
    EXPECT_EQ(file->discontinuities(), (std::vector<std::uint64_t>{90}));
}

TEST(LapClipping, OffsetLapClipsLikeItsInnerLap) {
    const FileHandle source = ten_hertz_outing();
    const Lap lap = lap_of(source, 10.4, 20.3, LapType::regular(7));
    Lap confirmed = lap;
    confirmed.confirmation = 21;
    // The shift of 100 s changes where the lap sits on its axis, not which samples it covers. Clip
    // times count from the first row, so the shift cancels out.
    const LapHandle shifted = offset_lap(confirmed.share(), LapAxis::Time, 100.0);
    const FileHandle a = clip(confirmed);
    const FileHandle b = clip(*shifted);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->sample_count(), b->sample_count());
    for (std::uint64_t i = 0; i < a->sample_count(); ++i) {
        EXPECT_NEAR(a->time_at_sample(i), b->time_at_sample(i), 1e-9);
    }
}

// Samples may share a time: each kept sample still carries the distance recorded at its own
// place in the lap, and the lap moved along its time axis clips to the very same rows.
TEST(LapClipping, SamplesSharingATimeKeepTheirOwnDistances) {
    // Samples 2, 3 and 4 all stand at 0.2 s. Looking a row up by time cannot tell them apart and
    // would give them one shared distance, so the rows have to be followed by index.
    const auto source = std::make_shared<const TelemetryFile>(
        testing::build(testing::samples_with({0.0, 0.1, 0.2, 0.2, 0.2, 0.3, 0.4, 0.5})));
    // Both bounds are whole samples, so no boundary row is added: samples 1 to 6 and the two
    // context samples make 8 rows.
    Lap lap = lap_of(source, 1.0, 6.0, LapType::regular(3));
    lap.confirmation = 7;
    const LapHandle shifted = offset_lap(lap.share(), LapAxis::Time, 2.5);
    for (const LapView* view : {static_cast<const LapView*>(&lap), &*shifted}) {
        const FileHandle file = clip(*view);
        ASSERT_TRUE(file);
        // Sample 0 opens the clip and sample 7 closes it; distance = source index.
        ASSERT_EQ(file->sample_count(), 8u);
        for (std::uint64_t r = 0; r < file->sample_count(); ++r) {
            const auto d = file->mandatory_value_at_sample(MandatoryValueRole::Distance, r);
            ASSERT_TRUE(d) << r;
            EXPECT_DOUBLE_EQ(*d, static_cast<double>(r)) << r;
        }
    }
}

TEST(LapClipping, OptimalLapStartsAndEndsWithFinishMarkers) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(200, 60.0);
    const FileHandle source = builder.build();
    const TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    std::vector<LapPtr> laps;
    // Each lap is moved into shared ownership because an optimal lap holds pointers to the laps
    // its pieces come from.
    for (Lap& lap : LapDetector::from_track(source, track).detect_all_laps()) {
        laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    }
    const auto optimal = OptimalLap::from_laps({laps[1], laps[2], laps[3]});
    ASSERT_TRUE(optimal);
    const FileHandle file = clip(*optimal);
    ASSERT_TRUE(file);
    const Point finish = track->finish_point();
    const auto first = file->position_at_sample(0);
    ASSERT_TRUE(first);
    // The marker takes its position from the track's finish point, not from a nearby sample, so
    // the latitude matches exactly.
    EXPECT_DOUBLE_EQ(first->lat, finish.lat);
    EXPECT_DOUBLE_EQ(file->time_at_sample(0), 0.0);
    // An optimal lap is put together from several laps, so there is no single lap number to
    // record.
    EXPECT_FALSE(file->metadata().contains(kSourceLapNumberKey));
    const std::uint64_t n = file->sample_count();
    // A lap of 60 s at 10 Hz has about 600 samples, and the markers and context add a few. The
    // exact count depends on where the piece boundaries fall between samples, hence the tolerance.
    EXPECT_NEAR(static_cast<double>(n), 600.0 + 4.0, 4.0);
    // The end marker stands on the finish line too, followed by the source
    // sample after the last piece.
    EXPECT_DOUBLE_EQ(file->position_at_sample(n - 2)->lat, finish.lat);
    EXPECT_NE(file->position_at_sample(n - 1)->lat, finish.lat);
    for (std::uint64_t i = 1; i < n; ++i) {
        // Equal times are allowed here, unlike in the clip of a plain lap, since a marker may
        // share its time with the row beside it.
        EXPECT_GE(file->time_at_sample(i), file->time_at_sample(i - 1));
    }
}

TEST(LapClipping, ShiftedOptimalLapKeepsItsTimeOrder) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(200, 60.0);
    const FileHandle source = builder.build();
    const TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    std::vector<LapPtr> laps;
    for (Lap& lap : LapDetector::from_track(source, track).detect_all_laps()) {
        laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    }
    const auto optimal = OptimalLap::from_laps({laps[1], laps[2]});
    ASSERT_TRUE(optimal);
    const FileHandle plain = clip(*optimal);
    // A negative shift puts the start of the lap before zero on its own axis. The rows must still
    // come out in the same order and at the same times as without the shift.
    const LapHandle earlier = offset_lap(optimal->share(), LapAxis::Time, -5.0);
    const FileHandle shifted = clip(*earlier);
    ASSERT_TRUE(plain && shifted);
    ASSERT_EQ(plain->sample_count(), shifted->sample_count());
    for (std::uint64_t i = 0; i < plain->sample_count(); i += 50) {
        EXPECT_NEAR(plain->time_at_sample(i), shifted->time_at_sample(i), 1e-9);
    }
}

TEST(LapClipping, OptimalLapMovedLaterKeepsItsStartMarkerAtZero) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(200, 60.0);
    const FileHandle source = builder.build();
    const TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    std::vector<LapPtr> laps;
    for (Lap& lap : LapDetector::from_track(source, track).detect_all_laps()) {
        laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    }
    const auto optimal = OptimalLap::from_laps({laps[1], laps[2]});
    ASSERT_TRUE(optimal);
    const FileHandle plain = clip(*optimal);
    for (LapAxis axis : {LapAxis::Time, LapAxis::Distance}) {
        // Moving the lap later differs from moving it earlier: the start marker stays at zero and
        // the other rows move away from it by 5 on the chosen axis.
        const FileHandle later = clip(*offset_lap(optimal->share(), axis, 5.0));
        ASSERT_TRUE(plain && later);
        ASSERT_EQ(plain->sample_count(), later->sample_count());
        EXPECT_EQ(later->time_at_sample(0), 0.0);
        EXPECT_EQ(*later->mandatory_value_at_sample(MandatoryValueRole::Distance, 0), 0.0);
        // A shift acts on one axis only, so moving the lap in time leaves its distances alone and
        // the other way round.
        const double time_shift = axis == LapAxis::Time ? 5.0 : 0.0;
        const double distance_shift = axis == LapAxis::Distance ? 5.0 : 0.0;
        // Row 0 is the marker that does not move, so the comparison starts at row 1.
        for (std::uint64_t i = 1; i < plain->sample_count(); i += 50) {
            EXPECT_NEAR(later->time_at_sample(i), plain->time_at_sample(i) + time_shift, 1e-9);
            EXPECT_NEAR(
                *later->mandatory_value_at_sample(MandatoryValueRole::Distance, i),
                *plain->mandatory_value_at_sample(MandatoryValueRole::Distance, i) + distance_shift,
                1e-9);
        }
    }
}

TEST(LapClipping, OptimalPiecesOfOneFileGetTheirOwnEventIdentities) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(200, 60.0);
    const FileHandle source = builder.build();
    // The event spans nearly the whole outing, so it overlaps each piece and is projected once for
    // each of them.
    ASSERT_TRUE(source->insert_event(TelemetryEvent{"session", 0.0, 199.0, "flag", {}, {}}));
    const TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    std::vector<LapPtr> laps;
    for (Lap& lap : LapDetector::from_track(source, track).detect_all_laps()) {
        laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    }
    // Take each sector from another lap so every piece has its own time shift.
    auto optimal = *OptimalLap::from_laps({laps[1], laps[2], laps[3]});
    // The three laps are driven at the same pace, so the choice made by from_laps is not relied
    // on. Entry i of the list supplies sector i.
    optimal.pieces = {laps[1], laps[2], laps[3]};
    const FileHandle file = clip(optimal);
    ASSERT_TRUE(file);
    const auto events = file->events().by_time();
    ASSERT_EQ(events.size(), 3u);
    for (const EventHandle& event : events) {
        EXPECT_EQ(event->id.rfind("projected:", 0), 0u);
        // The prefix takes 10 characters, which leaves 64 for the part that tells the projections
        // apart.
        EXPECT_EQ(event->id.size(), 74u);
    }
    // The three events come from one source event. Keeping its id would give the clip several
    // events with the same identity.
    EXPECT_NE(events[0]->id, events[1]->id);
    EXPECT_NE(events[1]->id, events[2]->id);
}

// The value of a source channel at a source time: a float between its two neighbouring samples
// in proportion to the time, an integer from the nearer of them.
template <typename T>
T source_value_at_time(const std::vector<double>& times, const std::vector<T>& values, double t) {
    // Finds the pair of samples around t. The loop stops at the last pair, so i + 1 stays a valid
    // index, and a t equal to a sample's time moves on to that sample and gives f = 0. It needs at
    // least two samples, and the two it picks must have different times. For times 0.7 and 1.0, t
    // = 0.79 gives f = 0.3.
    std::size_t i = 0;
    while (i + 2 < times.size() && times[i + 1] <= t) {
        ++i;
    }
    const double f = (t - times[i]) / (times[i + 1] - times[i]);
    if constexpr (std::is_integral_v<T>) {
        // An integer cannot lie between two samples, so the nearer one is taken, and a tie goes to
        // the earlier.
        return f <= 0.5 ? values[i] : values[i + 1];
    } else {
        return values[i] + (values[i + 1] - values[i]) * f;
    }
}

// Every row of a clipped lap, whole samples and the boundary between two of them alike, holds
// each channel's value at the row's time in its source, on unevenly spaced samples too.
// The pieces of an optimal lap come from two outings whose files list their extra channels
// differently: each piece reads its own file's column, and a channel one file lacks is absent
// over that file's piece only.
TEST(LapClipping, OptimalLapOverTwoFilesReadsEachPieceFromItsOwnChannels) {
    const TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    OutingBuilder quick_start(CircuitSpec{}, 10.0);
    // The rpm value shows which file a row came from. Gear is listed before rpm here and is
    // missing from the other file, so reading a column by its position in the wrong file would
    // show up.
    quick_start.constant_channel("gear", 3.0).constant_channel("rpm", 1000.0);
    quick_start.drive(5, 60.0).drive(60, 60.0);
    // These three stretches are a third of a lap each, at paces of 54, 66 and 63 s a lap. The lap
    // takes 61 s in all, slower than an even 60 s, but its first sector takes 18 s against 20 s.
    quick_start.drive(18, 54.0).drive(22, 66.0).drive(21, 63.0).drive(10, 60.0);
    OutingBuilder even(CircuitSpec{}, 10.0);
    even.constant_channel("rpm", 2000.0);
    even.drive(5, 60.0).drive(60, 60.0).drive(10, 60.0);
    const FileHandle first = quick_start.build();
    const FileHandle second = even.build();
    const auto laps_of = [&](const FileHandle& file) {
        std::vector<LapPtr> laps;
        for (Lap& lap : LapDetector::from_track(file, track).detect_all_laps()) {
            laps.push_back(std::make_shared<const Lap>(std::move(lap)));
        }
        return laps;
    };
    // The first 5 s of driving end at the finish line and form a lap entry of their own. That puts
    // the uneven lap at index 2 here and the even 60 s lap of the other file at index 1.
    const auto fast_first_sector = laps_of(first).at(2);
    const auto even_lap = laps_of(second).at(1);
    // Sector 1 comes from the first outing, sectors 2 and 3 from the second.
    const auto optimal = OptimalLap::from_laps({fast_first_sector, even_lap});
    ASSERT_TRUE(optimal);
    ASSERT_EQ(optimal->pieces.size(), 3u);
    // Pieces are compared as pointers: each has to be the very lap that was passed in, not an
    // equal copy.
    ASSERT_EQ(optimal->pieces[0], fast_first_sector);
    ASSERT_EQ(optimal->pieces[1], even_lap);

    const FileHandle file = clip(*optimal);
    ASSERT_TRUE(file);
    std::size_t first_rows = 0;
    std::size_t second_rows = 0;
    for (std::uint64_t i = 0; i < file->sample_count(); ++i) {
        const auto rpm = file->channel_sample(ChannelName("test", "rpm"), i);
        const auto gear = file->channel_sample(ChannelName("test", "gear"), i);
        // The lookup must succeed on each row even where the value is absent, because the clip has
        // one set of channels for all of its pieces.
        ASSERT_TRUE(rpm && gear) << i;
        if (!rpm->is_present()) {
            continue;  // a marker row
        }
        if (*rpm->float_value == 1000.0) {
            ++first_rows;
            EXPECT_TRUE(gear->is_present() && *gear->float_value == 3.0) << i;
        } else {
            ++second_rows;
            EXPECT_EQ(*rpm->float_value, 2000.0) << i;
            // The second file has no gear channel, so its rows must stay absent and not carry on
            // the 3.0 of the piece before.
            EXPECT_FALSE(gear->is_present()) << i;
        }
    }
    // 18 s from the first file and 20 + 20 s from the second, at 10 Hz.
    EXPECT_NEAR(static_cast<double>(first_rows), 180.0, 5.0);
    EXPECT_NEAR(static_cast<double>(second_rows), 400.0, 5.0);
}

TEST(LapClipping, EveryRowHoldsTheSourceValuesAtItsSourceTime) {
    // The gaps between samples differ in length, so a result that assumed a fixed rate would be
    // wrong. Boost does not rise evenly either, so interpolating between the wrong pair of samples
    // shows.
    const std::vector<double> times{0.0, 0.1, 0.3, 0.4, 0.7, 1.0, 1.2};
    const std::vector<double> boost{0.0, 5.0, 20.0, 22.0, 50.0, 60.0, 61.0};
    const std::vector<std::int64_t> gear{1, 2, 3, 4, 5, 6, 7};
    std::vector<std::optional<double>> boost_column(boost.begin(), boost.end());
    std::vector<std::optional<std::int64_t>> gear_column(gear.begin(), gear.end());
    const auto source = std::make_shared<const TelemetryFile>(
        testing::build(testing::samples_with(times, {testing::float_channel("boost", boost_column),
                                                     testing::int_channel("gear", gear_column)})));

    struct Case {
        double start;
        double end;
        double first_time;     // of the previous sample, which opens the clip
        double boundary_time;  // of the lap's end, between samples 4 and 5
        std::uint64_t rows;
    };
    // The end at 4.3 lies nearer sample 4, the one at 4.8 nearer sample 5.
    for (const Case c : {Case{1.4, 4.3, 0.1, 0.79, 6}, Case{1.0, 4.8, 0.0, 0.94, 7}}) {
        // With the start at 1.4 the rows are context sample 1, samples 2 to 4, the boundary and
        // context sample 5, 6 in all. With the start at 1.0 they are sample 0, samples 1 to 4, the
        // boundary and sample 5, so 7.
        SCOPED_TRACE(c.end);
        const FileHandle file = clip(lap_of(source, c.start, c.end, LapType::regular(1)));
        ASSERT_TRUE(file);
        ASSERT_EQ(file->sample_count(), c.rows);
        // The boundary is the last row but one, ahead of the closing context sample. Index 4.3
        // lies 0.3 of the way from 0.7 to 1.0 s, which is 0.79 s, and 4.8 gives 0.94 s.
        EXPECT_NEAR(file->time_at_index(static_cast<double>(c.rows - 2)) + c.first_time,
                    c.boundary_time, 1e-9);
        for (std::uint64_t r = 0; r < c.rows; ++r) {
            // Adding back the time of the opening sample turns a clip time into a source time, so
            // the expected value can be looked up in the source columns.
            const double t = file->time_at_index(static_cast<double>(r)) + c.first_time;
            const auto b = file->channel_value_by_name_at(testing::named("boost"), r);
            const auto g = file->channel_value_by_name_at(testing::named("gear"), r);
            ASSERT_TRUE(b && b->float_value && g && g->int_value) << r;
            // An integer channel stays one on the boundary row as well, so it must not turn into a
            // float through interpolation.
            EXPECT_EQ(g->kind, ChannelType::Int);
            EXPECT_NEAR(*b->float_value, source_value_at_time(times, boost, t), 1e-9) << t;
            // At 0.79 s the nearer sample is 4, so gear is 5; at 0.94 s it is sample 5, so gear is
            // 6. Boost is interpolated to 53 and 58 at the same two times.
            EXPECT_EQ(*g->int_value, source_value_at_time(times, gear, t)) << t;
        }
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
