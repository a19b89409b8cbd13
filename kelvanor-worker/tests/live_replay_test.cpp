// A live source's laps found again for a track in steps of 256 samples, stopped between steps
// when the execution slice runs out and resumed where it stopped: the laps it installs are the
// ones the live outing finds for the same track in one go.

#include "kelvanor-worker/telemetry/live_replay.hpp"

#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"
#include "live/live_fixture.hpp"

namespace kelvanor::worker {
namespace {

namespace tt = telemetry::testing;

// Samples are cut into frames of at most this many rows, so 150 samples would go out as frames of
// 64, 64 and 22.
constexpr std::size_t rows_per_frame = 64;  // the most a sample frame holds

// The fingerprint is taken last, from the names and channels already placed in the header, so
// anything that changes either has to come before it. Every channel is declared Float because
// circling_outing sends each value through value_as_float.
telemetry::AklnStreamHeader header_of(const telemetry::TelemetryFileState& state) {
    telemetry::AklnStreamHeader header;
    header.protocol = telemetry::supported_protocol();
    header.logical_session_id[0] = 5;
    header.stream_epoch_id[0] = 1;
    header.mandatory_channel_names = state.mandatory_channel_names;
    for (const telemetry::TelemetryChannel& channel : *state.channels)
        header.channels.push_back({channel.name, channel.unit, telemetry::ChannelType::Float});
    header.schema_fingerprint =
        telemetry::schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

// Three laps around the circuit received live, without a track chosen yet.
telemetry::LiveOuting circling_outing(const tt::CircuitSpec& spec) {
    tt::OutingBuilder builder(spec, 20.0, -30.0);
    builder.drive(5.0, 60.0)
        .drive(70.0, 70.0)
        .drive(65.0, 65.0)
        .drive(68.0, 68.0)
        .drive(20.0, 60.0);
    const telemetry::TelemetryFileState state = builder.build()->state_copy();
    auto outing = telemetry::LiveOuting::create(header_of(state)).value();
    std::uint64_t sequence = 1;
    // Row ids are the sample's index in the whole recording and run on across frames, while the
    // sequence starts at 1 and grows by one per frame.
    for (std::uint64_t first = 0; first < state.sample_count(); first += rows_per_frame) {
        telemetry::AklnSamples samples;
        const std::uint64_t end =
            std::min<std::uint64_t>(first + rows_per_frame, state.sample_count());
        for (std::uint64_t i = first; i < end; ++i) {
            telemetry::AklnSampleRow row;
            row.id = i;
            row.time = state.time_column()[i];
            // Values follow the order in which header_of listed the channels, which is what ties a
            // value to its channel. The dereference requires every channel to have a value at
            // every sample.
            for (const telemetry::TelemetryChannel& channel : *state.channels)
                row.values.push_back(telemetry::AklnSampleValue(*channel.values.value_as_float(i)));
            samples.rows.push_back(std::move(row));
        }
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(outing.apply_frame(tt::samples_frame(std::move(samples.rows), sequence++)));
    }
    return outing;
}

// A clock that reads `in_time` for its first reads, then one tick past the deadline.
struct CountingClock {
    ExecutionTime deadline = ExecutionTime{} + std::chrono::seconds(10);
    int in_time = 1'000'000;
    int reads = 0;
    // The function captures this clock by pointer and counts into it, so the clock must outlive
    // the function and has to be the object whose reads are checked afterwards.
    std::function<ExecutionTime()> now() {
        return [this] {
            ++reads;
            // Reads in time return the deadline itself, not a moment before it, so a replay that
            // stopped on reaching the deadline would fail these tests. With in_time at 2, reads 1
            // and 2 give the deadline and read 3 is one nanosecond late.
            return reads <= in_time ? deadline : deadline + std::chrono::nanoseconds(1);
        };
    }
};

// The count comes from the outing's storage, so it can serve as the target that takes a replay to
// the end of the rows held there.
std::uint64_t samples_of(const telemetry::LiveOuting& outing) {
    return telemetry::TelemetryFile::from_storage(outing.storage()).sample_count();
}

TEST(LiveReplay, StepsOf256PositionsWithTheClockReadBeforeEach) {
    const auto outing = telemetry::LiveOuting::create(tt::live_header()).value();
    struct Case {
        const char* name;
        std::uint64_t target;
        int in_time;
        bool reached;
        std::uint64_t cursor;
        int reads;
    };
    // The reads column counts the late read too: with two reads in time the cursor goes 0, 256,
    // 512, and the third read ends the call with false. A target of 600 ends on a short step, 256,
    // 512, 600, with one read before each step.
    const std::vector<Case> cases = {
        {"target 0, even after the deadline", 0, 0, true, 0, 0},
        {"1,000 with time to spare: 256, 512, 768, 1,000", 1000, 1'000'000, true, 1000, 4},
        {"the deadline already passed", 1000, 0, false, 0, 1},
        {"the slice runs out after two steps", 1000, 2, false, 512, 3},
        {"the deadline itself is still in time", 600, 3, true, 600, 3},
    };
    for (const Case& c : cases) {
        // No track and no recorded finish point: nothing to track, the cursor alone moves.
        LiveReplay replay = LiveReplay::over(outing, nullptr);
        ASSERT_EQ(replay.state(), LiveReplay::State::Inactive);
        // Only in_time is set; the deadline keeps its default and the count starts at 0 for each
        // case.
        CountingClock clock{.in_time = c.in_time};
        EXPECT_EQ(replay.advance_within(c.target, clock.deadline, clock.now()), c.reached)
            << c.name;
        EXPECT_EQ(replay.cursor(), c.cursor) << c.name;
        EXPECT_EQ(clock.reads, c.reads) << c.name;
        EXPECT_TRUE(replay.produced().empty()) << c.name;
    }
}

TEST(LiveReplay, ATargetNotBeyondTheCursorIsReachedWithoutReadingTheClock) {
    const auto outing = telemetry::LiveOuting::create(tt::live_header()).value();
    LiveReplay replay = LiveReplay::over(outing, nullptr);
    CountingClock clock;
    ASSERT_TRUE(replay.advance_within(700, clock.deadline, clock.now()));
    // This clock is late from its first read, so a call that consulted it before comparing the
    // target with the cursor would return false. The cursor must also stay at 700 and not move
    // back to 300.
    CountingClock late{.in_time = 0};
    EXPECT_TRUE(replay.advance_within(300, late.deadline, late.now()));
    EXPECT_EQ(replay.cursor(), 700u);
    EXPECT_EQ(late.reads, 0);
}

TEST(LiveReplay, InstalledLapsAreTheOutingsOwnEvenWhenTheSliceRanOutOnTheWay) {
    const tt::CircuitSpec spec{};
    const telemetry::TrackHandle track = tt::make_circuit_track(spec);
    // The reference result: this outing gets the track directly, while a second one built from the
    // same samples goes through the replay.
    telemetry::LiveOuting expected = circling_outing(spec);
    (void)expected.set_finish_track(track);
    // Guards the comparison below, which would prove nothing if both outings had no laps.
    ASSERT_GE(expected.laps().size(), 3u);

    telemetry::LiveOuting outing = circling_outing(spec);
    LiveReplay replay = LiveReplay::over(outing, track);
    ASSERT_EQ(replay.state(), LiveReplay::State::Active);
    const std::uint64_t samples = samples_of(outing);
    // Five reads are in time, so five steps are made and the sixth read stops the call. The
    // recording must be longer than those five steps, otherwise the target would be reached and
    // the assertion fail.
    CountingClock short_slice{.in_time = 5};
    ASSERT_FALSE(replay.advance_within(samples, short_slice.deadline, short_slice.now()));
    EXPECT_EQ(replay.cursor(), 5 * LiveReplay::step_positions);
    // The install is tried on a temporary copy because it is called on an rvalue; `replay` itself
    // keeps its cursor and is resumed below.
    EXPECT_FALSE(LiveReplay(replay).install_into(outing).has_value())
        << "a replay short of the sealed samples installs nothing";
    // A refused install must leave the outing as it was, since the same outing receives the real
    // install later.
    EXPECT_TRUE(outing.laps().empty());

    CountingClock next_slice;
    ASSERT_TRUE(replay.advance_within(samples, next_slice.deadline, next_slice.now()));
    // The replay may have produced one lap fewer than the outing ends up with, so only the count
    // after installing is compared exactly.
    EXPECT_GE(replay.produced().size(), expected.laps().size() - 1);
    ASSERT_TRUE(std::move(replay).install_into(outing).has_value());
    // Fatal on a mismatch, because the loop below indexes both lists by the same position.
    ASSERT_EQ(outing.laps().size(), expected.laps().size());
    for (std::size_t i = 0; i < expected.laps().size(); ++i) {
        EXPECT_EQ(outing.laps()[i]->start, expected.laps()[i]->start) << i;
        EXPECT_EQ(outing.laps()[i]->end, expected.laps()[i]->end) << i;
    }
    // The lap still being driven must be installed too, not just the closed ones.
    ASSERT_TRUE(outing.current_lap().has_value());
    EXPECT_EQ(outing.current_lap()->start, expected.current_lap()->start);
}

}  // namespace
}  // namespace kelvanor::worker
