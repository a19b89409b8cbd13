// A lap moved onto the part of its outing that holds it whole, counted from that part's first
// sample; a lap no part holds stays as it is.
#include "telemetry-lib/laps/lap_segments.hpp"

#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/live/live_snapshot.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

// The outing's samples [from, to) as a file of their own.
FileHandle part_of(const TelemetryFile& outing, std::uint64_t from, std::uint64_t to) {
    return std::make_shared<const TelemetryFile>(
        TelemetryFile::from_state(copy_storage_range(outing.storage().read().state(), from, to)));
}

TEST(LapSegments, ALapMovesOntoTheFirstPartOfItsOutingThatHoldsItWhole) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60);
    for (int i = 0; i < 3; ++i)
        builder.drive(60, 60);
    builder.drive(5, 60);
    const FileHandle outing = builder.build();
    const auto laps =
        LapDetector::from_track(outing, testing::make_circuit_track({})).detect_all_laps();
    ASSERT_GE(laps.size(), 3u);
    const LapPtr second = std::make_shared<const Lap>(laps[1]);
    // The parts meet inside the second lap, and the third part starts just before it.
    const auto split = static_cast<std::uint64_t>((second->start + second->end) / 2.0);
    const auto before = static_cast<std::uint64_t>(std::floor(second->start));
    const std::uint64_t count = outing->sample_count();
    const std::uint64_t source = segment_source_of(*outing);
    const OutingSegment first{
        .source = source, .first_sample = 0, .file = part_of(*outing, 0, split)};
    const OutingSegment rest{
        .source = source, .first_sample = split, .file = part_of(*outing, split, count)};
    const OutingSegment from_lap{
        .source = source, .first_sample = before, .file = part_of(*outing, before, count)};
    const OutingSegment elsewhere{.source = source + 1, .first_sample = 0, .file = outing};

    EXPECT_EQ(narrow_lap_onto_segment({first, rest}, second), second)
        << "a lap across two parts stays";
    EXPECT_EQ(narrow_lap_onto_segment({elsewhere}, second), second)
        << "a part of another outing never holds it";
    const LapPtr moved = narrow_lap_onto_segment({elsewhere, first, from_lap, rest}, second);
    ASSERT_NE(moved, second);
    EXPECT_EQ(moved->file, from_lap.file);
    EXPECT_DOUBLE_EQ(moved->start, second->start - static_cast<double>(before));
    EXPECT_DOUBLE_EQ(moved->end, second->end - static_cast<double>(before));
    EXPECT_DOUBLE_EQ(moved->duration(), second->duration());
    ASSERT_EQ(moved->sector_slots.size(), second->sector_slots.size());
    for (std::size_t i = 0; i < moved->sector_slots.size(); ++i) {
        if (second->sector_slots[i]) {
            EXPECT_DOUBLE_EQ(moved->sector_slots[i]->start,
                             second->sector_slots[i]->start - static_cast<double>(before));
        }
    }
    // The same lap read in either file gives the same values.
    EXPECT_EQ(moved->time_at(1.0), second->time_at(1.0));
}

}  // namespace
}  // namespace kelvanor::telemetry
