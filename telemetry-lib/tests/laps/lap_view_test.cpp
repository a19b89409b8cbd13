/*
 * Checks how laps answer questions about positions, times, distances, sectors, samples and
 * channels, through three kinds of view: a lap cut from one file, an optimal lap joined from the
 * best sectors of several laps, and an offset lap that shifts one axis of another view. A position
 * counts samples from the start of the lap and may be fractional, while an index counts them from
 * the start of the file. Most expected numbers follow from a circuit driven at 10 samples per
 * second and 60 s a lap. The last test stands apart and covers the conversion of single samples
 * between integer and float.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_clipping.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/interpolation.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

// A recorded outing with its laps in driving order: the out-lap first, the in-lap last. The track
// is kept so that tests can compare a lap with the geometry and sector distances it was detected
// on.
struct Outing {
    FileHandle file;
    TrackHandle track;
    std::vector<LapPtr> laps;
};

// Without a track argument a new circuit track is made on each call, so the laps of two calls
// never share one, even though the circuits are equal. The optimal lap test depends on that.
Outing detect(const OutingBuilder& builder, TrackHandle track = nullptr) {
    Outing outing{builder.build(), track ? track : testing::make_circuit_track(CircuitSpec{}), {}};
    for (Lap& lap : LapDetector::from_track(outing.file, outing.track).detect_all_laps()) {
        outing.laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    }
    return outing;
}

Outing clean_outing() {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    // The drive begins 5 s before the line, so 200 s hold a 5 s out-lap, three regular laps of 60
    // s at indices 1 to 3, and a 15 s in-lap that ends inside sector 1.
    builder.drive(200, 60.0);
    return detect(builder);
}

// Gives a lap with chosen bounds and no detection behind it. Start and end are sample indices into
// the file and may be fractional; fields not set here, such as the confirmation and the sector
// slots, keep their defaults.
Lap bare_lap(const FileHandle& file, double start, double end) {
    Lap lap;
    lap.file = file;
    lap.start = start;
    lap.end = end;
    lap.kind = LapType::of(LapKind::InLap);
    return lap;
}

TEST(LapView, PositionsAreAcceptedWithinTheToleranceAndClamped) {
    const Outing outing = clean_outing();
    const Lap& lap = *outing.laps[1];
    // A position 1e-7 outside the lap is accepted and one 2e-6 outside is refused. An accepted one
    // is moved onto the bound, which is why the time here is exactly 0.0 and not slightly
    // negative.
    EXPECT_EQ(lap.time_at(-1e-7), 0.0);
    EXPECT_FALSE(lap.time_at(-2e-6));
    EXPECT_NEAR(*lap.time_at(lap.length() + 1e-7), lap.duration(), 1e-9);
    EXPECT_FALSE(lap.geo_position_at(lap.length() + 2e-6));
    EXPECT_TRUE(lap.contains(-1e-7));
    EXPECT_FALSE(lap.contains(std::nan("")));
    const auto at_start = lap.locate(-1e-7);
    ASSERT_TRUE(at_start);
    EXPECT_DOUBLE_EQ(at_start->index, lap.start);
}

// Exact axis values sit on whole samples: a distance within 1e-6 of one reads that sample's,
// while a track distance needs the very position the projection placed the sample at.
TEST(LapView, ExactAxisValuesSitOnWholeSamples) {
    const Outing outing = clean_outing();
    const Lap& lap = *outing.laps[1];
    // A lap seldom starts on a sample. With a start of 49.3, for example, ceil gives 50, the
    // difference 0.7 and the position 40.7, which is sample 90 of the file.
    const double sample = std::ceil(lap.start) - lap.start + 40;  // a whole sample's position
    struct Case {
        const char* what;
        double position;
        bool distance;
        bool track_distance;
    };
    // At about 41.9 m/s a sample step is 4.19 m. Moving 5e-10 of a step changes the distance by
    // some 2e-9 m, well within 1e-6, while half a step is about 2.1 m off and matches no sample.
    const std::vector<Case> cases = {
        {"on the sample", sample, true, true},
        {"a billionth of a sample past it", sample + 5e-10, true, false},
        {"between samples", sample + 0.5, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lap.exact_axis_value_at(LapAxis::Distance, c.position).has_value(), c.distance)
            << c.what;
        const auto track = lap.exact_axis_value_at(LapAxis::TrackDistance, c.position);
        ASSERT_EQ(track.has_value(), c.track_distance) << c.what;
        if (track) {
            EXPECT_EQ(track->value, lap.track_distance_at(c.position)) << c.what;
        }
    }
}

TEST(LapView, TimeAndDistanceRoundTripThroughPositions) {
    const Outing outing = clean_outing();
    const Lap& lap = *outing.laps[1];
    const auto p = lap.position_at(LapAxis::Time, 30.0);
    ASSERT_TRUE(p);
    EXPECT_NEAR(*lap.time_at(*p), 30.0, 1e-9);
    const auto d = lap.position_at(LapAxis::Distance, 1000.0);
    ASSERT_TRUE(d);
    EXPECT_NEAR(*lap.distance_at(*d), 1000.0, 1e-6);
    // The circuit has a radius of 400 m, so one lap is about 2513.3 m; the tolerance of 3 m is
    // less than the 4.19 m between two samples.
    EXPECT_NEAR(*lap.distance_span(), 2 * 3.14159265 * 400, 3.0);
    EXPECT_FALSE(lap.position_at(LapAxis::Time, 90.0));  // beyond the lap
    const auto t = lap.position_at(LapAxis::TrackDistance, 1200.0);
    ASSERT_TRUE(t);
    EXPECT_NEAR(*lap.track_distance_at(*t), 1200.0, 1e-6);
}

TEST(LapView, SamplePositionsListTheWholeSamplesInAWindow) {
    const Outing outing = clean_outing();
    // Whole samples 11 to 20 lie in this lap, ten in all, because a sample exactly on the end
    // counts. The first sits at 11 - 10.4 = 0.6, and sample 13 further down at 2.6.
    const Lap lap = bare_lap(outing.file, 10.4, 20.0);
    const SamplePositions all = lap.all_sample_positions();
    EXPECT_TRUE(all.contiguous);
    EXPECT_EQ(all.count, 10u);
    EXPECT_NEAR(all.first, 0.6, 1e-12);
    // Between two samples there is none.
    EXPECT_TRUE(lap.sample_positions(LapAxis::Time, 0.01, 0.02).empty());
    // Samples 13..15 lie between 0.26 s and 0.46 s after the lap start at 1.04 s.
    const SamplePositions middle = lap.sample_positions(LapAxis::Time, 0.25, 0.47);
    EXPECT_EQ(middle.size(), 3u);
    EXPECT_NEAR(middle.at(0), 2.6, 1e-12);
}

TEST(LapView, NeighbouringSamples) {
    const Outing outing = clean_outing();
    struct Case {
        double start;
        std::optional<std::uint64_t> previous;
    };
    // The previous sample lies strictly before the start: a start on sample 5 gives 4, a start at
    // 5.3 gives 5, and a lap from the first sample on has none.
    for (const Case c : {Case{5.0, 4}, Case{5.3, 5}, Case{0.0, std::nullopt}}) {
        const Lap lap = bare_lap(outing.file, c.start, 40.0);
        const auto previous = lap.previous_sample();
        EXPECT_EQ(previous ? std::optional(previous->index) : std::nullopt, c.previous) << c.start;
    }
    const double last = static_cast<double>(outing.file->sample_count() - 1);
    Lap to_end = bare_lap(outing.file, 100.0, last);
    EXPECT_FALSE(to_end.next_sample());
    // With no sample after the end, the confirmation index stands in as the next sample. The value
    // 7 lies before the lap itself, so it can't be mistaken for a neighbour found by counting.
    to_end.confirmation = 7;
    EXPECT_EQ(to_end.next_sample()->index, 7u);
    EXPECT_EQ(bare_lap(outing.file, 10.0, 20.5).next_sample()->index, 21u);
    // The time counts from the lap start, not from the file start: (21 - 10) / 10 = 1.1 s.
    EXPECT_NEAR(*bare_lap(outing.file, 10.0, 20.5).next_sample_time(), 1.1, 1e-9);
}

TEST(LapView, RegularLapEndsAtTheTrackLengthAndSectorsFollowTheTrack) {
    const Outing outing = clean_outing();
    const Lap& lap = *outing.laps[2];
    ASSERT_EQ(lap.kind, LapType::regular(2));
    const double length = outing.track->geometry()->length();
    // The finish line is both distance zero and the full track length. The end of a regular lap
    // has to read as the full length, and that length has to lead back to the end, not to the
    // start.
    EXPECT_DOUBLE_EQ(*lap.track_distance_at(lap.length()), length);
    EXPECT_DOUBLE_EQ(*lap.position_at(LapAxis::TrackDistance, length), lap.length());
    EXPECT_EQ(lap.track_sector_count(), 3u);
    const auto spans = lap.sectors();
    ASSERT_EQ(spans.size(), 3u);
    // Each sector is a third of the lap: 200 samples of 10 Hz.
    EXPECT_NEAR(spans[1]->start, 200.0, 1.0);
    EXPECT_NEAR(spans[2]->end, lap.length(), 1e-9);
    EXPECT_TRUE(lap.is_timed());
    EXPECT_FALSE(outing.laps.back()->is_timed());
    // With boundaries near 0, 200, 400 and 600 samples, position 250 falls in the second sector,
    // which has index 1.
    const auto at = lap.sector_at(250.0);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->index, 1u);
}

TEST(LapView, ChannelValuesAtPositionsSkipMaskedAndStandardChannels) {
    const Outing outing = clean_outing();
    const Lap& lap = *outing.laps[1];
    const auto speed = lap.channel_value_at(100.0, ChannelName("test", "speed"));
    ASSERT_TRUE(speed && speed->float_value);
    EXPECT_NEAR(*speed->float_value, 2 * 3.14159265 * 400 / 60.0, 0.5);
    EXPECT_NEAR(*lap.speed_at(100.0), *speed->float_value, 1e-9);

    // The run is 0.5, 1.5, 2.5 and 3.5. The mask drops 1.5, so three rows remain and row 1 is
    // position 2.5, the one compared with the file below.
    const SamplePositions positions = SamplePositions::run(0.5, 4);
    const std::vector<bool> mask{true, false, true, true};
    // The callback picks the channels to keep: those for which it returns true get a column.
    const auto columns =
        lap.channel_columns_at(positions, mask, [](const ChannelCatalogEntry& c, const LapView&) {
            return c.name.name == "distance" || c.name.name == "latitude";
        });
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].name.name, "latitude");
    EXPECT_EQ(columns[0].floats.size(), 3u);
    // Recorded values, not rebased to the lap start.
    EXPECT_NEAR(
        *columns[1].floats[1],
        *outing.file->channel_value_at(LabeledChannel::Distance, lap.start + 2.5, lerp_clamped),
        1e-9);
}

// A channel without any value over the lap gets no column, in the lap's columns and in the file
// a clip makes of it; a channel with a value keeps its own kind.
TEST(LapView, AChannelWithoutAValueOverTheLapGetsNoColumn) {
    const std::vector<std::optional<std::int64_t>> no_ints(4, std::nullopt);
    // The channel has values only at samples 2 and 3. The run below reads samples 0 to 2, so a
    // single value in its last row is enough to keep the column, and the two rows before it stay
    // missing.
    const std::vector<std::optional<std::int64_t>> one_int{std::nullopt, std::nullopt, 3, 4};
    const std::vector<std::optional<double>> no_floats(4, std::nullopt);
    const auto file = std::make_shared<const TelemetryFile>(testing::build(testing::samples_with(
        {0.0, 0.1, 0.2, 0.3},
        {testing::int_channel("gear", no_ints), testing::float_channel("boost", no_floats),
         testing::int_channel("lap_flag", one_int)})));
    const Lap lap = bare_lap(file, 0.0, 3.0);
    const auto columns =
        lap.channel_columns_at(SamplePositions::run(0.0, 3), {true, true, true},
                               [](const ChannelCatalogEntry& c, const LapView&) {
                                   return c.name.name != "speed" && c.name.name != "heading" &&
                                          c.name.name != "latitude" && c.name.name != "longitude" &&
                                          c.name.name != "distance";
                               });
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].name.name, "lap_flag");
    EXPECT_EQ(columns[0].kind, ChannelType::Int);
    ASSERT_EQ(columns[0].ints.size(), 3u);
    EXPECT_EQ(columns[0].ints[2], 3);

    // The clip covers the whole lap from sample 0 to 3. Neither gear nor boost has a value there,
    // so both are left out of the new file.
    const auto clipped = clip_to_file(lap, "clip", {}, std::nullopt);
    ASSERT_TRUE(clipped) << clipped.error();
    EXPECT_FALSE((*clipped)->has_channel(testing::named("gear")));
    EXPECT_FALSE((*clipped)->has_channel(testing::named("boost")));
    EXPECT_TRUE((*clipped)->has_channel(testing::named("lap_flag")));
}

TEST(OptimalLap, TakesTheFastestCompleteSectorOfEachTrackSector) {
    // Lap A: 60 s evenly. Lap B: sector 1 in 18 s, sector 2 in 22 s, sector 3 in
    // 21 s.
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60.0).drive(60, 60.0);
    // Each stretch covers a third of the track, since 18 / 54, 22 / 66 and 21 / 63 are all one
    // third. Lap B therefore takes 61 s against the 60 s of lap A, yet wins sector 1.
    builder.drive(18, 54.0).drive(22, 66.0).drive(21, 63.0).drive(10, 60.0);
    const Outing outing = detect(builder);
    ASSERT_EQ(outing.laps.size(), 4u);
    const LapPtr a = outing.laps[1];
    const LapPtr b = outing.laps[2];
    const auto optimal = OptimalLap::from_laps({a, b});
    ASSERT_TRUE(optimal);
    ASSERT_EQ(optimal->pieces.size(), 3u);
    EXPECT_EQ(optimal->pieces[0], b);
    EXPECT_EQ(optimal->pieces[1], a);
    EXPECT_EQ(optimal->pieces[2], a);
    // The best sectors are 18 s from B and 20 s twice from A, together 58 s. At 10 samples per
    // second that makes about 580 samples; the tolerance below leaves room for the joins, which
    // need not fall on samples.
    EXPECT_NEAR(optimal->duration(), 58.0, 0.2);
    EXPECT_EQ(optimal->positions.front(), 0.0);
    // Times hold the bounds of the pieces, not their lengths: three pieces have four bounds, and
    // the last one is the whole duration.
    EXPECT_EQ(optimal->times.size(), 4u);
    EXPECT_EQ(optimal->boundaries, *outing.track->sector_distances());
    EXPECT_EQ(optimal->lap_type().kind, LapKind::OptimalLap);
    EXPECT_TRUE(optimal->is_timed());

    // Mapping positions onto the pieces.
    const double end = optimal->length();
    // The pieces meet at shared positions. A position on a join belongs to the later piece, but
    // the end of the lap stays with the last piece, as no piece follows it; a position slightly
    // before the start is moved to the start of piece 0.
    EXPECT_EQ(optimal->locate_piece(end)->piece, 2u);
    EXPECT_EQ(optimal->locate_piece(-1e-7)->piece, 0u);
    // The source position counts from the start of the lap the piece was taken from, so the
    // optimal lap begins where sector 1 of lap B begins.
    EXPECT_DOUBLE_EQ(optimal->locate_piece(-1e-7)->source_position, b->sector(0)->start);
    EXPECT_EQ(optimal->locate_piece(optimal->positions[1])->piece, 1u);
    EXPECT_NEAR(*optimal->time_at(0.0), 0.0, 1e-12);
    EXPECT_NEAR(*optimal->time_at(end), optimal->times.back(), 1e-9);
    const auto s1 = optimal->sector(1);
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->start, optimal->positions[1]);
    EXPECT_EQ(s1->end, optimal->positions[2]);
    // A time on the optimal lap maps back to itself.
    const auto p = optimal->position_at(LapAxis::Time, 30.0);
    ASSERT_TRUE(p);
    EXPECT_NEAR(*optimal->time_at(*p), 30.0, 1e-6);
    EXPECT_NEAR(optimal->all_sample_positions().size(), 580.0, 3.0);
    EXPECT_FALSE(optimal->source_name());
    EXPECT_FALSE(optimal->start_datetime());
}

TEST(OptimalLap, NeedsOneSharedTrackAndACompletePassOfEverySector) {
    const Outing outing = clean_outing();
    EXPECT_FALSE(OptimalLap::from_laps({}));
    // The out-lap and in-lap complete no timed sector 1.
    EXPECT_FALSE(OptimalLap::from_laps({outing.laps.front(), outing.laps.back()}));
    // An equal track loaded twice is another track.
    OutingBuilder other(CircuitSpec{}, 10.0);
    other.drive(200, 60.0);
    // The same drive again, but detect makes a second track for it, so its laps can't be combined
    // with those of the first outing.
    const Outing second = detect(other);
    EXPECT_FALSE(OptimalLap::from_laps({outing.laps[1], second.laps[1]}));
    EXPECT_TRUE(OptimalLap::from_laps({outing.laps[1], outing.laps[2]}));
    // Exactly equal sector times: the earlier lap in the list is used.
    const auto twin = std::make_shared<const Lap>(*outing.laps[1]);
    const auto tie = OptimalLap::from_laps({twin, outing.laps[1]});
    ASSERT_TRUE(tie);
    for (const LapPtr& piece : tie->pieces) {
        EXPECT_EQ(piece, twin);
    }
}

// Every way of making an optimal lap keeps sector k of piece k, and its sample lookup indexes
// its own samples: a lap that breaks either is a fault of the program, which stops instead of
// quietly losing positions, times or samples.
TEST(OptimalLapDeathTest, APieceWithoutItsSectorOrALookupPastItsSamplesStops) {
    const Outing outing = clean_outing();
    const auto optimal = OptimalLap::from_laps({outing.laps[1], outing.laps[2]});
    ASSERT_TRUE(optimal);
    // Piece 1 is copied, loses its own sector and is put back in a copy of the optimal lap. The
    // original pieces are shared and const, and the second half of the test still needs them
    // whole.
    Lap lacking = *optimal->pieces[1];
    lacking.sector_slots[1].reset();
    OptimalLap broken = *optimal;
    broken.pieces[1] = std::make_shared<const Lap>(std::move(lacking));
    // The midpoints in position and in time both fall inside piece 1, so each lookup below has to
    // go through the damaged piece.
    const double middle = (broken.positions[1] + broken.positions[2]) / 2.0;
    const double time = (broken.times[1] + broken.times[2]) / 2.0;
    const char* message = "optimal lap piece lacks its sector";
    EXPECT_DEATH(broken.locate(middle), message);
    EXPECT_DEATH(broken.time_at(middle), message);
    EXPECT_DEATH(broken.position_at(LapAxis::Time, time), message);
    EXPECT_DEATH(broken.sector(1), message);
    // Past the pieces a sector is simply absent.
    EXPECT_FALSE(broken.sector(broken.pieces.size()));

    OptimalLap short_samples = *optimal;
    // Here 1.0 first occurs at index 3 and 2.0 at index 4, while the sample list below has only
    // indices 0 to 2. The lookup thus points past the end of the list.
    const std::vector<double> positions{0.0, 0.0, 0.0, 1.0, 2.0};
    short_samples.sample_lookup =
        std::make_shared<const FirstIndexMap>(first_index_by_value(positions));
    short_samples.samples = std::make_shared<const std::vector<double>>(std::vector{0.0, 1.0, 2.0});
    // The window is wide enough to take in the whole lap, so the search reaches the entries that
    // don't fit.
    EXPECT_DEATH(short_samples.sample_positions(LapAxis::Time, 0.0, 1e9),
                 "optimal lap sample lookup is outside its samples");
}

TEST(OffsetLap, ShiftsOnlyValuesAlongItsAxis) {
    const Outing outing = clean_outing();
    const LapHandle lap = outing.laps[1]->share();
    const LapHandle shifted = offset_lap(lap, LapAxis::Time, 5.0);
    ASSERT_EQ(shifted.kind, LapHandleKind::OffsetLap);
    EXPECT_NEAR(*shifted->time_at(100.0), *lap->time_at(100.0) + 5.0, 1e-12);
    // The offset is added to values going out and taken off values coming in: 12 s on the shifted
    // lap is 7 s on the lap beneath it. Positions are the same in both views.
    EXPECT_EQ(shifted->position_at(LapAxis::Time, 12.0), lap->position_at(LapAxis::Time, 7.0));
    EXPECT_EQ(shifted->sample_positions(LapAxis::Time, 10, 20),
              lap->sample_positions(LapAxis::Time, 5, 15));
    EXPECT_EQ(shifted->distance_at(100.0), lap->distance_at(100.0));
    EXPECT_EQ(shifted->axis_value_at(LapAxis::Time, 100.0)->value, *shifted->time_at(100.0));

    const LapHandle by_distance = offset_lap(lap, LapAxis::Distance, 10.0);
    EXPECT_NEAR(*by_distance->distance_at(50.0), *lap->distance_at(50.0) + 10.0, 1e-9);
    EXPECT_EQ(by_distance->time_at(50.0), lap->time_at(50.0));
    // Position 50 need not fall on a whole sample. If there is no exact distance, both sides fall
    // back to the same default value; if there is one, they must differ by the offset of 10.
    EXPECT_NEAR(by_distance->exact_axis_value_at(LapAxis::Distance, 50.0 - 0.0 + 0.0)
                    .value_or(AxisValue{})
                    .value,
                lap->exact_axis_value_at(LapAxis::Distance, 50.0).value_or(AxisValue{}).value +
                    (lap->exact_axis_value_at(LapAxis::Distance, 50.0) ? 10.0 : 0.0),
                1e-9);
}

TEST(OffsetLap, NestedOffsetsAddUpAndZeroKeepsTheHandle) {
    const Outing outing = clean_outing();
    const LapHandle lap = outing.laps[1]->share();
    // An offset of zero, or one that isn't finite, adds no layer: the same view comes back, which
    // the pointer comparison shows.
    EXPECT_EQ(offset_lap(lap, LapAxis::Time, 0.0).view, lap.view);
    EXPECT_EQ(offset_lap(lap, LapAxis::Time, std::numeric_limits<double>::infinity()).view,
              lap.view);
    const LapHandle twice = offset_lap(offset_lap(lap, LapAxis::Time, 2.0), LapAxis::Time, 3.0);
    EXPECT_NEAR(*twice->time_at(10.0), *lap->time_at(10.0) + 5.0, 1e-12);
    // Offsets on the same axis are summed, and 2 - 2 = 0 leads back to the original view instead
    // of two layers that cancel out.
    EXPECT_EQ(offset_lap(offset_lap(lap, LapAxis::Time, 2.0), LapAxis::Time, -2.0).view, lap.view);
    const LapHandle mixed = offset_lap(offset_lap(lap, LapAxis::Time, 2.0), LapAxis::Distance, 3.0);
    // Offsets on different axes can't be summed, yet the search for source laps goes through both
    // and finds the one lap underneath.
    const auto sources = source_laps(mixed);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0]->start, outing.laps[1]->start);
    // Whether a lap is timed is taken from the lap beneath: an in-lap stays untimed and a regular
    // lap stays timed, whatever the offset.
    EXPECT_EQ(offset_lap(outing.laps.back()->share(), LapAxis::Time, 1.0)->is_timed(), false);
    EXPECT_EQ(twice->is_timed(), true);
}

// A lap file's column takes the kind of its first present sample; a sample of the other kind
// is converted to it: integers to the nearest float, floats truncated toward zero with
// saturation at the 64-bit limits, NaN as 0, and a missing value stays missing.
TEST(LapChannelColumns, SamplesOfTheOtherKindAreConvertedToTheColumnsKind) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* name;
        SampleValue sample;
        std::optional<std::int64_t> as_int;
        std::optional<double> as_float;
    };
    // Two to the 63 is one above the largest 64-bit integer. That integer itself rounds up to this
    // value as a double, so a plain "greater than" test against it would miss the case, and
    // casting the value would be undefined.
    const Case cases[] = {
        {"integer", SampleValue::of_int(7), 7, 7.0},
        {"float truncated", SampleValue::of_float(2.9), 2, 2.9},
        {"negative float truncated", SampleValue::of_float(-2.9), -2, -2.9},
        {"NaN", SampleValue::of_float(std::nan("")), 0, std::nullopt},
        {"above the range", SampleValue::of_float(1e300), most, 1e300},
        {"two to the 63", SampleValue::of_float(9223372036854775808.0), most,
         9223372036854775808.0},
        {"below the range", SampleValue::of_float(-1e300), least, -1e300},
        {"missing float", SampleValue::absent(ChannelType::Float), std::nullopt, std::nullopt},
        {"missing integer", SampleValue::absent(ChannelType::Int), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sample_as_int(c.sample), c.as_int) << c.name;
        const auto as_float = sample_as_float(c.sample);
        // NaN never compares equal, so its row leaves the expected float empty. A result that is
        // present where none is expected must then be NaN; for a missing sample both are empty and
        // compare equal.
        if (c.as_float || !as_float)
            EXPECT_EQ(as_float, c.as_float) << c.name;
        else
            EXPECT_TRUE(std::isnan(*as_float)) << c.name << ": a NaN float stays NaN";
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
