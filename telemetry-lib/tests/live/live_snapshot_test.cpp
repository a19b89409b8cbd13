/*
 * Tests snapshots of a live telemetry outing and the outing itself. Frames of sample rows go into
 * a LiveOuting through apply_frame with sequence numbers that start at 1 and rise by one.
 * Snapshots are then taken from the outing's storage handle with a sealed count and a sample
 * range, and checked for their bounds or turned into a TelemetryFile whose state is compared with
 * the live one. One test does this from a second thread while frames still arrive, and the last
 * streams a recording and compares samples and laps with the whole file.
 */
#include "telemetry-lib/live/live_snapshot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "live/live_fixture.hpp"
#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::frame_of;
using testing::live_header;
using testing::live_row;
using testing::samples_frame;

// An outing of `count` samples at 10 Hz, with a gap (and so a segment start)
// before id 150 when the count reaches it.
LiveOuting outing_of(std::uint64_t count) {
    auto outing = LiveOuting::create(live_header()).value();
    std::uint64_t sequence = 1;
    std::vector<AklnSampleRow> rows;
    for (std::uint64_t id = 0; id < count; ++id) {
        // Id 149 is never sent, so from there on sample index and id differ by one: index 149
        // holds id 150. A count of 400 therefore yields 399 samples.
        if (id == 149) {
            continue;
        }
        rows.push_back(live_row(id));
    }
    // Frames carry up to 64 rows, and the min keeps the last one inside the vector: 399 rows make
    // six full frames and one of 15.
    for (std::size_t i = 0; i < rows.size(); i += 64) {
        std::vector<AklnSampleRow> part(
            rows.begin() + static_cast<std::ptrdiff_t>(i),
            rows.begin() + static_cast<std::ptrdiff_t>(std::min(i + 64, rows.size())));
        EXPECT_TRUE(outing.apply_frame(samples_frame(part, sequence++)).has_value());
    }
    // The gap is announced only after all the rows, including those with ids past 149, so it has
    // to be placed by id among samples already stored.
    if (count > 149) {
        EXPECT_TRUE(outing.apply_frame(frame_of(AklnGap{149, 149, 1}, sequence++)).has_value());
    }
    return outing;
}

TEST(LiveSnapshot, RangesAreClampedToTheSamples) {
    LiveOuting outing = outing_of(100);
    // The sealed count is clamped into the clamped range to give tail_start. With 100 samples, 0
    // to 1000 ends at 100, and 200 to 300 collapses to an empty range at 100. For the range 20 to
    // 40, a sealed count of 10 is raised to 20 and one of 90 is lowered to 40.
    const struct {
        std::uint64_t sealed, start, end, base, tail_start, snapshot_end;
    } cases[] = {
        {50, 0, 1000, 0, 50, 100}, {50, 200, 300, 100, 100, 100},
        {10, 20, 40, 20, 20, 40},  {90, 20, 40, 20, 40, 40},
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const LiveSnapshot snapshot =
            LiveSnapshot::take(outing.storage(), c.sealed, c.start, c.end);
        EXPECT_EQ(snapshot.base(), c.base);
        EXPECT_EQ(snapshot.tail_start(), c.tail_start);
        EXPECT_EQ(snapshot.end(), c.snapshot_end);
    }
}

TEST(LiveSnapshot, MaterialisedSnapshotHoldsTheRangeRebased) {
    LiveOuting outing = outing_of(400);
    const TelemetryFileState live = outing.storage().read().state();
    ASSERT_EQ(live.sample_count(), 399u);
    ASSERT_EQ(*live.discontinuities, (std::vector<std::uint64_t>{149}));
    // The end of 1000 is cut to the 399 samples held, so the range is 50 to 399, which is 349
    // samples. Indices in the file count from the range start, which moves the discontinuity from
    // 149 to 99.
    LiveSnapshot snapshot = LiveSnapshot::take(outing.storage(), 350, 50, 1000);
    TelemetryFile file = std::move(snapshot).into_telemetry_file();
    const TelemetryFileState state = file.state_copy();
    ASSERT_EQ(state.sample_count(), 349u);
    EXPECT_EQ(state.timestamps->front(), live.timestamps->at(50));
    EXPECT_EQ(*state.discontinuities, (std::vector<std::uint64_t>{99}));
    EXPECT_EQ(state.channels->at(5).values, live.channels->at(5).values.copy_range(50, 399));
    EXPECT_EQ(state.channels->at(4).values, live.channels->at(4).values.copy_range(50, 399));
    // The live marker (the sealed count) keeps its place relative to the range.
    EXPECT_EQ(state.input_boundary, *live.input_boundary - 50);

    // The sealed argument is 0 here, yet the boundary is expected at 10, the end of the ten-sample
    // range, so it does not follow that argument.
    LiveSnapshot before = LiveSnapshot::take(outing.storage(), 0, 0, 10);
    EXPECT_EQ(std::move(before).into_telemetry_file().state_copy().input_boundary, 10u);
}

TEST(LiveSnapshot, EmptySnapshotKeepsTheChannels) {
    LiveOuting outing = outing_of(10);
    TelemetryFile file = LiveSnapshot::take(outing.storage(), 5, 10, 10).into_telemetry_file();
    EXPECT_EQ(file.sample_count(), 0u);
    EXPECT_EQ(file.channels().size(), 6u);
}

TEST(LiveSnapshot, ReadersNeverSeeATornOuting) {
    LiveOuting outing = LiveOuting::create(live_header()).value();
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    const StorageHandle storage = outing.storage();
    // The writer thread publishes the sealed count here after each frame, so the reader never
    // calls into the outing itself. The reader may pair an older count with newer samples.
    std::atomic<std::uint64_t> sealed{0};
    std::thread reader([&] {
        while (!done.load()) {
            TelemetryFile file =
                LiveSnapshot::take(storage, sealed.load(), 0, ~0ull).into_telemetry_file();
            const TelemetryFileState state = file.state_copy();
            const std::uint64_t n = state.sample_count();
            // Column sizes are compared first, because the loop below indexes every column up to n
            // and runs only while whole holds.
            bool whole = state.sample_ids->size() == n && state.sample_revisions->size() == n;
            for (const TelemetryChannel& channel : *state.channels) {
                whole = whole && channel.values.size() == n;
            }
            for (std::uint64_t i = 0; whole && i < n; ++i) {
                // Ids are sent from 0 without a gap, so index, id and the value in channel 4 must
                // all agree.
                whole = state.sample_ids->at(i) == i &&
                        state.channels->at(4).values.float_at(i) == static_cast<double>(i);
            }
            if (!whole) {
                ++torn;
            }
        }
    });
    std::uint64_t id = 0;
    for (std::uint64_t sequence = 1; sequence <= 300; ++sequence) {
        std::vector<AklnSampleRow> rows;
        for (int i = 0; i < 16; ++i) {
            rows.push_back(live_row(id++));
        }
        ASSERT_TRUE(outing.apply_frame(samples_frame(rows, sequence)).has_value());
        sealed = outing.sealed_count();
    }
    // The reader loops until this flag is set, so it must come before the join.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// A real recording replayed as a live stream: 64-row Samples frames through
// the frame codec, then the session End.
TEST(LiveOuting, RealRecordingStreamedEqualsTheWholeFile) {
    auto source = read_ibt_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    ASSERT_TRUE(source.has_value());
    // A finish line where the car passes about a quarter into the recording.
    const std::optional<Point> finish = source->position_at_sample(1000);
    ASSERT_TRUE(finish.has_value());
    // Set before the state is copied, so that the header built from that state and the laps cut
    // later from the source both start from the same finish point.
    source->storage().write()->finish_point = finish;
    const TelemetryFileState whole = source->state_copy();
    const AklnStreamHeader header =
        recorded_header_of(whole, testing::live_header().logical_session_id).stream;
    auto outing = LiveOuting::create(header);
    ASSERT_TRUE(outing.has_value()) << outing.error().text();
    std::uint64_t sequence = 1;
    for (std::uint64_t start = 0; start < whole.sample_count(); start += 64) {
        AklnSamples samples;
        for (std::uint64_t i = start; i < std::min<std::uint64_t>(start + 64, whole.sample_count());
             ++i) {
            AklnSampleRow row;
            row.id = whole.sample_ids->at(i);
            row.revision = whole.sample_revisions->at(i);
            row.time = whole.timestamps->at(i);
            for (const TelemetryChannel& channel : *whole.channels) {
                const SampleValue value = channel.values.value_at(i);
                // Each sample keeps its integer or float type, and one with neither is sent as
                // monostate. Values are pushed in channel order, the order of the header's channel
                // list.
                if (value.int_value) {
                    row.values.emplace_back(*value.int_value);
                } else if (value.float_value) {
                    row.values.emplace_back(*value.float_value);
                } else {
                    row.values.emplace_back(std::monostate{});
                }
            }
            samples.rows.push_back(std::move(row));
        }
        // Encoding and decoding use the same channel list, and the decoded frame is the one
        // applied, so a loss in the codec would show up in the comparisons below.
        auto bytes = encode_frame(samples, sequence, &header.channels);
        ASSERT_TRUE(bytes.has_value());
        auto frame = decode_frame(*bytes, &header.channels);
        ASSERT_TRUE(frame.has_value());
        ASSERT_TRUE(outing->apply_frame(*frame).has_value()) << start;
        ++sequence;
    }
    const std::uint64_t last_id = whole.sample_ids->back();
    // The loop has already advanced the sequence, so End takes the number after the last Samples
    // frame. Once it is applied the state is expected to have no input boundary.
    ASSERT_TRUE(outing->apply_frame(frame_of(AklnEnd{last_id, 1, 0}, sequence)).has_value());
    const TelemetryFileState live = outing->storage().read().state();
    EXPECT_EQ(*live.timestamps, *whole.timestamps);
    EXPECT_EQ(*live.channels, *whole.channels);
    EXPECT_FALSE(live.input_boundary.has_value());

    auto whole_file = std::make_shared<const TelemetryFile>(*source);
    const auto file_laps = whole_file_laps(whole_file, nullptr);
    const std::vector<LapPtr>& live_laps = outing->laps();
    // Without at least two laps the loop below could pass while comparing little or nothing. The
    // size check after it keeps the indexing of file_laps in range.
    ASSERT_GE(file_laps.size(), 2u);
    ASSERT_EQ(live_laps.size(), file_laps.size());
    for (std::size_t i = 0; i < live_laps.size(); ++i) {
        EXPECT_EQ(live_laps[i]->start, file_laps[i].start) << i;
        EXPECT_EQ(live_laps[i]->end, file_laps[i].end) << i;
        EXPECT_EQ(live_laps[i]->kind, file_laps[i].kind) << i;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
