/*
 * Checks how the events of an outing that fall in a time range are streamed as binary chunks. A
 * helper builds a file with evenly spaced events, create checks the range and the state of the
 * file, and next_chunk then yields a header, batches and an end mark until it returns an empty
 * chunk. The stream is drained into short strings so that a test can compare its whole shape at
 * once. A bad range or an unfinished file fails in create, while too many events surface as an
 * error from next_chunk.
 */
#include "telemetry-lib/laps/event_range_projection.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry {
namespace {

// Event k is an instant at 1.0 + 0.1 k seconds, so event 4 stands at 1.4 s.
FileHandle outing_with_events(int count) {
    testing::OutingBuilder builder(testing::CircuitSpec{}, 10.0);
    builder.drive(20, 60.0);
    const FileHandle file = builder.build();
    for (int k = 0; k < count; ++k) {
        EXPECT_TRUE(file->insert_event(TelemetryEvent{
            "e" + std::to_string(k), 1.0 + k * 0.1, std::nullopt, "marker", {}, {}}));
    }
    return file;
}

// The variant byte and, for a batch, the number of events of each chunk.
std::vector<std::string> shapes(EventRangeProjection& projection) {
    // A failed chunk ends the loop like an empty one, after the expectation has recorded it, so a
    // broken stream yields a short list.
    std::vector<std::string> out;
    while (true) {
        auto chunk = projection.next_chunk();
        EXPECT_TRUE(chunk);
        if (!chunk || !*chunk) {
            return out;
        }
        // Bytes 0 to 7 hold the tag and byte 8 the variant. In a batch, byte 9 is the event count
        // and the events start at byte 10.
        const auto& bytes = **chunk;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "KLN_EVT1");
        const int variant = bytes[8];
        if (variant == 1) {
            out.push_back("events " + std::to_string(bytes[9]));
            // The batch decodes back into events.
            const std::span<const std::uint8_t> events(bytes.data() + 10, bytes.size() - 10);
            compact_binary::Reader in(events, compact_binary::Profile::unbounded());
            for (int k = 0; k < bytes[9]; ++k) {
                EXPECT_TRUE(compact_binary::read_telemetry_event(in));
            }
        } else {
            out.push_back(variant == 0 ? "header" : "end");
        }
    }
}

TEST(EventRangeProjection, BatchesOfEightBetweenHeaderAndEnd) {
    const FileHandle file = outing_with_events(17);
    auto projection = EventRangeProjection::create(*file, 0.0, 100.0);
    ASSERT_TRUE(projection);
    EXPECT_EQ(shapes(*projection),
              (std::vector<std::string>{"header", "events 8", "events 8", "events 1", "end"}));
    // A range of zero length counts as ordered, and with no events there is no batch at all rather
    // than one of size 0.
    auto empty = EventRangeProjection::create(*outing_with_events(0), 3.0, 3.0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(shapes(*empty), (std::vector<std::string>{"header", "end"}));
}

TEST(EventRangeProjection, OnlyOverlappingEventsAndOrderedRanges) {
    const FileHandle file = outing_with_events(5);  // at 1.0, 1.1, ..., 1.4 s
    auto narrow = EventRangeProjection::create(*file, 1.05, 1.25);
    EXPECT_EQ(shapes(*narrow), (std::vector<std::string>{"header", "events 2", "end"}));
    // NaN needs its own case because it compares false with everything, so a plain start > end
    // test would let it through.
    for (auto [start, end] : {std::pair{2.0, 1.0}, std::pair{std::nan(""), 1.0},
                              std::pair{0.0, static_cast<double>(INFINITY)}}) {
        const auto refused = EventRangeProjection::create(*file, start, end);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Use an ordered finite event time range.");
    }
}

TEST(EventRangeProjection, AFileStillRecordingIsRefused) {
    const FileHandle file = outing_with_events(1);
    // The write guard is a temporary released at the end of this statement, so create does not
    // meet a held lock.
    file->storage().write()->input_boundary = 0;
    const auto refused = EventRangeProjection::create(*file, 0.0, 1.0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Event projections require immutable completed storage.");
}

// A completed file that a writer holds for a moment (a rename, an event added) is still
// completed: the projection waits for the writer instead of refusing the file.
TEST(EventRangeProjection, ACompletedFileWaitsOutAWriter) {
    const FileHandle file = outing_with_events(3);
    std::optional<StorageReadGuard> reading = file->storage().read();
    std::thread writer([&] { file->set_display_name("renamed"); });
    // Once the writer waits, no read can be had at once.
    while (const auto at_once = file->storage().try_read()) {
        std::this_thread::yield();
    }
    std::expected<EventRangeProjection, std::string> projection = std::unexpected("not created");
    std::atomic<bool> created{false};
    std::thread creator([&] {
        projection = EventRangeProjection::create(*file, 0.0, 100.0);
        created = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(created);  // still waiting behind the writer
    // The read guard must go before the joins: the writer waits for it and the creator waits
    // behind the writer, so joining first would hang.
    reading.reset();
    writer.join();
    creator.join();
    ASSERT_TRUE(projection) << projection.error();
    EXPECT_EQ(shapes(*projection), (std::vector<std::string>{"header", "events 3", "end"}));
}

TEST(EventRangeProjection, TooManyCandidatesAreRefused) {
    const FileHandle file = outing_with_events(16385);
    auto projection = EventRangeProjection::create(*file, 0.0, 1e9);
    ASSERT_TRUE(projection);
    std::string error;
    // 16384 events in batches of 8 make 2048 chunks plus the header, so 3000 calls are enough to
    // reach the limit and still bound the loop.
    for (int k = 0; k < 3000 && error.empty(); ++k) {
        auto chunk = projection->next_chunk();
        if (!chunk) {
            error = chunk.error();
        }
    }
    EXPECT_EQ(error, "Event range exceeds 16384 candidates. Narrow the time range.");
}

}  // namespace
}  // namespace kelvanor::telemetry
