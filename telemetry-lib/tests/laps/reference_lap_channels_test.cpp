// Channels measured against a reference lap: over one lap, and over the rows
// of a whole outing lap by lap.
#include <gtest/gtest.h>

#include <cmath>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/lap_positions.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"
#include "telemetry-lib/scripting/channels/reference_lap_context.hpp"
#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;

// Keeps one driven outing together: the tests dereference laps[k] for a lap and pass laps[k]
// itself where a handle has to share ownership.
struct Circuit {
    FileHandle file;
    TrackHandle track;
    std::vector<LapPtr> laps;
};

// The track is built from a default CircuitSpec, so a builder passed in must have been made from
// the same spec; otherwise the finish and outline used for detection would not match the path that
// was driven.
Circuit detect(const OutingBuilder& builder) {
    Circuit circuit{builder.build(), telemetry::testing::make_circuit_track(CircuitSpec{}), {}};
    // Each detected lap is moved into its own shared const object, so handles, contexts and tests
    // can hold the same lap without copying it or changing it.
    for (Lap& lap : LapDetector::from_track(circuit.file, circuit.track).detect_all_laps())
        circuit.laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    return circuit;
}

// An out-lap, a 60 s lap, then 55 s laps (the third 2 m wide of the line).
Circuit slower_then_faster() {
    // The 10.0 is samples per second, so a loop step of 50 entries in the tests below is 5 s of
    // driving.
    OutingBuilder builder(CircuitSpec{}, 10.0);
    // Lap indices follow from these calls: 0 is the out-lap, 1 the 60 s lap, 2 the 55 s lap on the
    // line, 3 the 55 s lap 2 m wide. The 65 s of the first call are the short out-lap plus one
    // full lap, so the pace changes at the finish and no full lap mixes two paces. Changing a
    // duration here shifts that point and breaks the tests that rely on the lap times.
    builder.drive(65.0, 60.0).drive(55.0, 55.0).drive(55.0, 55.0, 2.0, 2.0).drive(20.0, 55.0);
    return detect(builder);
}

// A handle of kind Lap stands for the lap as it was driven; offset_lap takes such a handle and
// returns a shifted one.
LapHandle handle_of(const LapPtr& lap) {
    return LapHandle{LapHandleKind::Lap, lap};
}

TEST(ReferenceLapChannels, FasterLapGainsFiveSecondsOverTheLapAlongDistance) {
    Circuit circuit = slower_then_faster();
    ASSERT_GE(circuit.laps.size(), 4u);
    const Lap& reference = *circuit.laps[1];
    const Lap& faster = *circuit.laps[2];
    // The expected values below are worked out from exactly 60 s and 55 s, so wrong lap times are
    // caught here first.
    ASSERT_NEAR(reference.duration(), 60.0, 0.2);
    ASSERT_NEAR(faster.duration(), 55.0, 0.2);
    // The args hold a plain pointer to the reference, so the lap it points to must outlive every
    // call that uses them; here circuit keeps it alive.
    LapComputeArgs args{&reference, LapAxis::Distance};

    auto delta = compute_channel_input(ComputedChannel::DeltaT, faster, args);
    ASSERT_TRUE(delta);
    // The column has one optional entry per sample position of the lap being measured, not of the
    // reference.
    ASSERT_EQ(delta->size(), faster.all_sample_positions().size());
    // Both laps drive the same path: the delta grows linearly, -5/55 s per s.
    for (std::size_t i = 10; i + 10 < delta->size(); i += 50) {
        ASSERT_TRUE((*delta)[i]) << i;
        // Sample positions count from the lap's start, and time_at turns one into lap time. At
        // 27.5 s the faster lap is where the reference was at 30 s, so the expected delta is -27.5
        // * 5 / 55 = -2.5 s.
        double lap_time = *faster.time_at(faster.all_sample_positions().at(i));
        EXPECT_NEAR(*(*delta)[i], -lap_time * 5.0 / 55.0, 0.05) << i;
    }
    auto gain = compute_channel_input(ComputedChannel::TimeGain, faster, args);
    ASSERT_TRUE(gain);
    for (std::size_t i = 10; i + 10 < gain->size(); i += 50) {
        ASSERT_TRUE((*gain)[i]) << i;
        // TimeGain has the opposite sign to the slope of DeltaT: the delta falls by 5/55, about
        // 0.091 s, per second driven, and that is reported as a positive gain.
        EXPECT_NEAR(*(*gain)[i], 5.0 / 55.0, 0.01) << i;
    }
    // Aligned by time, the two laps never differ.
    auto by_time = compute_channel_input(ComputedChannel::DeltaT, faster,
                                         LapComputeArgs{&reference, LapAxis::Time});
    ASSERT_TRUE(by_time);
    // The comparison is between an optional and a number, so an entry without a value fails as
    // well as a nonzero one.
    for (const auto& value : *by_time)
        EXPECT_EQ(value, 0.0);
}

TEST(ReferenceLapChannels, ASmoothedDeltaTIsSmoothedOverTheLapAgainstItsReference) {
    Circuit circuit = slower_then_faster();
    ASSERT_GE(circuit.laps.size(), 4u);
    const Lap& reference = *circuit.laps[1];
    const Lap& faster = *circuit.laps[2];
    const LapComputeArgs args{&reference, LapAxis::Distance};
    const auto delta = compute_channel_input(ComputedChannel::DeltaT, faster, args);
    const auto smoothed =
        compute_channel_input(MathChannel::smoothed(ComputedChannel::DeltaT, 0.5), faster, args);
    ASSERT_TRUE(delta && smoothed);
    ASSERT_EQ(smoothed->size(), delta->size());
    // The delta grows linearly, which smoothing keeps away from the lap's ends.
    for (std::size_t i = delta->size() / 4; i < delta->size() * 3 / 4; i += 50) {
        ASSERT_TRUE((*smoothed)[i]) << i;
        EXPECT_NEAR(*(*smoothed)[i], *(*delta)[i], 0.05) << i;
    }
    // Smoothing does not hide the missing reference: the wrapped channel gives no column at all,
    // just as the plain one does.
    EXPECT_FALSE(
        compute_channel_input(MathChannel::smoothed(ComputedChannel::DeltaT, 0.5), faster, {}))
        << "no reference, no delta";
}

TEST(ReferenceLapChannels, LapDrivenWideLiesTwoMetresBesideTheReference) {
    Circuit circuit = slower_then_faster();
    ASSERT_GE(circuit.laps.size(), 4u);
    auto offsets = compute_channel_input(ComputedChannel::LateralOffset, *circuit.laps[3],
                                         LapComputeArgs{circuit.laps[1].get(), LapAxis::Distance});
    ASSERT_TRUE(offsets);
    for (std::size_t i = 5; i + 5 < offsets->size(); i += 40) {
        ASSERT_TRUE((*offsets)[i]) << i;
        // The absolute value leaves open which side counts as positive; the test fixes the size of
        // the offset, not its sign.
        EXPECT_NEAR(std::fabs(*(*offsets)[i]), 2.0, 0.05) << i;
    }
}

// Default LapComputeArgs carry no reference. A channel that cannot be computed must then give no
// column, rather than a column of empty entries, so callers can tell the two apart.
TEST(ReferenceLapChannels, WithoutAReferenceOnlyTheReferenceChannelsGiveNothing) {
    Circuit circuit = slower_then_faster();
    const Lap& lap = *circuit.laps[2];
    struct Case {
        Channel channel;
        bool gives_values;
    };
    // The last case shows that a recorded channel the file does not contain is treated like a
    // channel without its reference: no column.
    const Case cases[] = {
        {ComputedChannel::DeltaT, false},          {ComputedChannel::TimeGain, false},
        {ComputedChannel::LateralOffset, false},   {ComputedChannel::TrackDistance, true},
        {ComputedChannel::DistanceTraveled, true}, {BaseChannel::Speed, true},
        {ChannelName("test", "distance"), true},   {ChannelName("test", "missing"), false},
    };
    for (const Case& c : cases) {
        auto values = compute_channel_input(c.channel, lap, {});
        ASSERT_EQ(values.has_value(), c.gives_values) << c.channel.key_text();
        if (!values)
            continue;
        ASSERT_EQ(values->size(), lap.all_sample_positions().size());
        // The middle entry is checked because a column of the right size could still be empty
        // throughout.
        EXPECT_TRUE(values->at(values->size() / 2)) << c.channel.key_text();
    }
    // A recorded channel is read at the lap's own rows of the file.
    auto distance = compute_channel_input(ChannelName("test", "distance"), lap, {});
    // A lap may start between two samples, so its first position is the distance to the next whole
    // row: a start at 50.3 with a first position of 0.7 gives row 51.
    double first_row = lap.all_sample_positions().at(0) + lap.start;
    // First and last row are both included, so passing the same row twice reads one value, found
    // at index 0 of the result.
    auto recorded = circuit.file->channel_values_in(ChannelName("test", "distance"),
                                                    static_cast<std::uint64_t>(first_row),
                                                    static_cast<std::uint64_t>(first_row));
    ASSERT_TRUE(recorded);
    EXPECT_DOUBLE_EQ(*distance->front(), *recorded->value_as_float(0));
}

// Laps of one file read a lap-independent channel from one whole-file
// column when they share a cache, with the values each would compute alone.
TEST(ReferenceLapChannels, LapsShareTheirFilesColumns) {
    Circuit circuit = slower_then_faster();
    FileColumnCache cache;
    // The same cache serves all three laps, so laps 2 and 3 are compared after lap 1 has already
    // used it; a column cut to the first lap's rows would show up there.
    for (std::size_t k = 1; k < 4; ++k) {
        const Lap& lap = *circuit.laps[k];
        auto shared = compute_channel_input(ComputedChannel::YawRate, lap,
                                            LapComputeArgs{nullptr, LapAxis::Time, &cache});
        auto alone = compute_channel_input(ComputedChannel::YawRate, lap, {});
        ASSERT_TRUE(shared && alone) << k;
        EXPECT_EQ(*shared, *alone) << k;
    }
    // The lap's own readings agree with the outing's column at the lap's rows.
    const Lap& lap = *circuit.laps[2];
    FileOutingView outing(*circuit.file);
    Column speeds = evaluate_base_channel(BaseChannel::Speed, outing);
    auto lap_speeds = compute_channel_input(BaseChannel::Speed, lap, {});
    ASSERT_TRUE(lap_speeds);
    // The first whole row at or after the lap's start, so entry i of the lap's column belongs to
    // row first_row + i of the outing.
    auto first_row = static_cast<std::size_t>(std::ceil(lap.start));
    for (std::size_t i = 0; i < lap_speeds->size(); i += 29)
        EXPECT_EQ((*lap_speeds)[i], speeds[first_row + i]) << i;
    // Comparing addresses shows that a repeated request returns the stored column and does not
    // build another. The size check below shows it spans the whole file, not one lap.
    const auto* first = &cache.column(ComputedChannel::YawRate, *circuit.file);
    EXPECT_EQ(&cache.column(ComputedChannel::YawRate, *circuit.file), first);
    ASSERT_TRUE(*first);
    EXPECT_EQ((*first)->size(), circuit.file->sample_count());
}

TEST(ReferenceLapChannels, OutingColumnsCompareEachRowWithinItsOwnLap) {
    Circuit circuit = slower_then_faster();
    LapReferenceContext context(handle_of(circuit.laps[1]), LapAxis::Distance);
    FileOutingView outing(*circuit.file);
    Column delta = context.delta_t(outing);
    ASSERT_EQ(delta.size(), outing.times().size());
    // The reference lap against itself is 0; the next lap runs ahead.
    auto lap1_row = static_cast<std::size_t>(std::ceil(circuit.laps[1]->start)) + 100;
    ASSERT_TRUE(delta[lap1_row]);
    EXPECT_NEAR(*delta[lap1_row], 0.0, 1e-6);
    const Lap& faster = *circuit.laps[2];
    auto expected = compute_channel_input(ComputedChannel::DeltaT, faster,
                                          LapComputeArgs{circuit.laps[1].get(), LapAxis::Distance});
    auto first = static_cast<std::size_t>(std::ceil(faster.start));
    // The comparison is exact: the outing's column must hold the very values that the lap computes
    // alone, with distance counted from that lap's own start.
    for (std::size_t i = 0; i < expected->size(); i += 37)
        EXPECT_EQ(delta[first + i], (*expected)[i]) << i;
    // A plot asking for the channel with this reference gets the same column;
    // without a reference it gets none.
    EXPECT_EQ(evaluate_channel(ComputedChannel::DeltaT, outing,
                               {&context, EvaluationAxis::Distance, true}),
              std::optional(delta));
    EXPECT_FALSE(evaluate_channel(ComputedChannel::DeltaT, outing));
    EXPECT_TRUE(context.time_gain(outing)[first + 100]);
    EXPECT_TRUE(context.lateral_offset(outing)[first + 100]);

    // A reference shifted by a second along time is a second later at every
    // distance; its key differs from the unshifted one's.
    LapHandle shifted = offset_lap(handle_of(circuit.laps[1]), LapAxis::Time, 1.0);
    LapReferenceContext later(shifted, LapAxis::Distance);
    Column shifted_delta = later.delta_t(outing);
    ASSERT_TRUE(shifted_delta[first + 100]);
    EXPECT_NEAR(*shifted_delta[first + 100], *delta[first + 100] - 1.0, 1e-9);
    // Contexts whose columns differ must not share a key, or one's column could be taken for the
    // other's. The plot axis is part of the key too, as the next check shows.
    EXPECT_NE(later.key_text(EvaluationAxis::Distance), context.key_text(EvaluationAxis::Distance));
    EXPECT_NE(context.key_text(EvaluationAxis::Laptime),
              context.key_text(EvaluationAxis::Distance));
}

// The reference answers where it is on its own clock: in its lap's file, at
// the file time that far past the lap's start, and nowhere beyond its ends.
void expect_reference_clock(const LapPtr& lap) {
    double start = lap_start_time(*lap);
    double end = lap_end_time(*lap);
    double duration = lap->duration();
    // Identity of the lap's own file with no part chosen; every position the reference reports
    // must carry it, shifted or not.
    std::uint64_t part = OutingPart{*lap->file, std::nullopt}.storage_identity();
    LapHandle shifted = offset_lap(handle_of(lap), LapAxis::Time, 1.0);
    // A copy whose end is moved onto its start has zero duration, which tests the clock where
    // start and end coincide.
    Lap empty_lap = *lap;
    empty_lap.end = empty_lap.start;
    LapHandle empty{LapHandleKind::Lap, std::make_shared<const Lap>(empty_lap)};

    struct Case {
        const char* name;
        LapHandle reference;
        double time;
        std::optional<double> local_time;  // nothing: outside the reference
    };
    // Times are on the reference's clock, expected results on the file's. Shifting by 1 s makes
    // the clock run from 1 to duration + 1, so 0.0 is now outside while 1.0 still maps to the
    // lap's unshifted file start. Both ends belong to the reference, so the empty lap still
    // answers at 0.0.
    const Case cases[] = {
        {"its start", handle_of(lap), 0.0, start},
        {"half way", handle_of(lap), duration / 2, start + duration / 2},
        {"its end", handle_of(lap), duration, end},
        {"before its start", handle_of(lap), -0.5, std::nullopt},
        {"after its end", handle_of(lap), duration + 0.5, std::nullopt},
        {"shifted: before its start", shifted, 0.0, std::nullopt},
        {"shifted: its start a second later", shifted, 1.0, start},
        {"shifted: its end a second later", shifted, duration + 1.0, end},
        {"empty: its only time", empty, 0.0, start},
        {"empty: after it", empty, 0.5, std::nullopt},
    };
    for (const Case& c : cases) {
        LapReferenceContext context(c.reference, LapAxis::Distance);
        auto position = context.reference_position_at(c.time);
        // An ASSERT in a helper leaves the helper and not the calling test, which is why the
        // function returns void and why the test can go on to its next lap.
        ASSERT_EQ(position.has_value(), c.local_time.has_value()) << c.name;
        if (!position)
            continue;
        EXPECT_EQ(position->part, part) << c.name;
        EXPECT_NEAR(position->local_time, *c.local_time, 1e-9) << c.name;
    }

    struct SpanCase {
        const char* name;
        LapHandle reference;
        std::pair<double, double> span;
        double last_time;
    };
    // A shift changes last_time but not the span, because the span is in file time. For a lap from
    // 5 s to 65 s shifted by 1 s, the span stays 5 to 65 and last_time becomes 61.
    const SpanCase spans[] = {
        {"the lap", handle_of(lap), {start, end}, duration},
        {"shifted along time", shifted, {start, end}, duration + 1.0},
        {"empty", empty, {start, start}, 0.0},
    };
    for (const SpanCase& c : spans) {
        LapReferenceContext context(c.reference, LapAxis::Distance);
        auto [span_start, span_end] = context.current_span();
        EXPECT_NEAR(span_start, c.span.first, 1e-9) << c.name;
        EXPECT_NEAR(span_end, c.span.second, 1e-9) << c.name;
        EXPECT_NEAR(context.last_time(), c.last_time, 1e-9) << c.name;
    }
}

TEST(ReferenceLapChannels, ReferenceReportsItsPartAndTimesAlongItsOwnClock) {
    {
        // Both calls report the same case names, so the trace tells which lap failed. The
        // enclosing braces end this trace before the next one is set.
        SCOPED_TRACE("a lap of a driven circuit");
        expect_reference_clock(slower_then_faster().laps[1]);
    }
    SCOPED_TRACE("the out-lap of a recorded run");
    auto read = read_vbo_file_checked(std::string(KELVANOR_TESTDATA_DIR) +
                                      "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(read);
    auto file = std::make_shared<const TelemetryFile>(std::move(*read));
    auto finish = file->finish_point();
    ASSERT_TRUE(finish);
    auto laps = LapDetector::from_points(file, *finish, {*finish}).detect_all_laps();
    ASSERT_FALSE(laps.empty());
    expect_reference_clock(std::make_shared<const Lap>(std::move(laps.front())));
}

// A real run against its own out-lap: every row of that lap is level with
// the reference, and the in-lap rows have values of their own.
TEST(ReferenceLapChannels, RealRunComparedWithItsOwnOutLap) {
    auto read = read_vbo_file_checked(std::string(KELVANOR_TESTDATA_DIR) +
                                      "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(read);
    auto file = std::make_shared<const TelemetryFile>(std::move(*read));
    auto finish = file->finish_point();
    ASSERT_TRUE(finish);
    std::vector<LapPtr> laps;
    for (Lap& lap : LapDetector::from_points(file, *finish, {*finish}).detect_all_laps())
        laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    ASSERT_EQ(laps.size(), 2u);
    // The laps are handed over here so that the context splits the file's rows exactly as this
    // test does, at the recorded finish.
    LapReferenceContext context(handle_of(laps[0]), LapAxis::Distance, laps);
    FileOutingView outing(*file);
    Column delta = context.delta_t(outing);
    ASSERT_EQ(delta.size(), outing.times().size());
    // Rows may lack a delta, so those with one are counted; without the check that they exceed
    // half the lap, an empty column would pass.
    std::size_t level = 0;
    // The last whole row inside the out-lap: an end at 100.4 gives row 100, and row 101 is the
    // first of the in-lap.
    auto out_end = static_cast<std::size_t>(std::floor(laps[0]->end));
    for (std::size_t row = 0; row <= out_end; ++row) {
        if (delta[row]) {
            EXPECT_NEAR(*delta[row], 0.0, 1e-6) << row;
            ++level;
        }
    }
    EXPECT_GT(level, out_end / 2);
    std::size_t in_lap_values = 0;
    for (std::size_t row = out_end + 1; row < delta.size(); ++row)
        in_lap_values += delta[row].has_value();
    EXPECT_GT(in_lap_values, 0u);
}

TEST(ReferenceLapChannels, ValuesAtGivenPositionsKeepOnePerPosition) {
    Circuit circuit = slower_then_faster();
    const Lap& out_lap = *circuit.laps[0];
    const Lap& lap = *circuit.laps[2];
    // Half-sample positions: three of them, the last offset excluded.
    SamplePositions halves = SamplePositions::run(0.5, 3);
    Column speeds = predefined_channel_values(lap, halves, LapReading::Speed);
    ASSERT_EQ(speeds.size(), 3u);
    // The run covers positions 0.5, 1.5 and 2.5, and reading them together must give exactly what
    // speed_at gives one at a time.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(speeds[i], lap.speed_at(0.5 + static_cast<double>(i))) << i;
    // A position outside the lap reads nothing and breaks no run of the ones around it.
    const std::vector<double> mixed{1.0, lap.length() + 50.0, 2.5, -30.0, 3.0};
    Column around =
        predefined_channel_values(lap, SamplePositions::of_list(mixed), LapReading::Speed);
    ASSERT_EQ(around.size(), mixed.size());
    for (std::size_t i = 0; i < mixed.size(); ++i)
        EXPECT_EQ(around[i], lap.speed_at(mixed[i])) << mixed[i];
    // Needed besides the loop, which would also pass if both ways of reading returned a value
    // outside the lap.
    EXPECT_FALSE(around[1]);
    // The out-lap covers only its first few hundred metres: a position beyond
    // them has no delta, and the positions after it still do.
    SamplePositions positions = SamplePositions::of_list({10.0, 500.0, 20.0});
    // The measured lap comes first and the reference second; swapping them would turn the sign of
    // the delta and read the positions on the wrong lap.
    Column delta = delta_t_values(lap, out_lap, positions, LapAxis::Distance);
    ASSERT_EQ(delta.size(), 3u);
    EXPECT_TRUE(delta[0]);
    EXPECT_FALSE(delta[1]);
    EXPECT_TRUE(delta[2]);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
