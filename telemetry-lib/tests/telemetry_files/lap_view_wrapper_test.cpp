/*
 * Checks reads through a lap wrapped with an offset: a position in the lap is located in the file
 * beneath it, then values, headings and coordinates are read there.
 */
#include <gtest/gtest.h>

#include "small_files.hpp"
#include "telemetry-lib/telemetry_files/lap_view_wrapper.hpp"

namespace kelvanor::telemetry {
namespace {

using namespace testing;

LapHandle lap_over(const FileHandle& file, double start, double end) {
    // The lap keeps the file handle it is given, so several laps can be laid over one file.
    auto lap = std::make_shared<Lap>();
    lap->file = file;
    lap->start = start;
    lap->end = end;
    lap->kind = LapType::regular(1);
    return LapHandle{LapHandleKind::Lap, lap};
}

TEST(LapViewWrapper, PlacesLapPositionsOnTheFile) {
    auto samples =
        samples_with({0, 1, 2, 3, 4}, {float_channel("v", {0.0, 10.0, 20.0, 30.0, 40.0})});
    replace_channel(samples, float_channel("heading", {350.0, 10.0, 10.0, 10.0, 10.0}));
    const auto file = std::make_shared<const TelemetryFile>(build(std::move(samples)));
    // The lap covers only the first 2 of the file's 4 seconds. The offset of 5.0 does not shift
    // the reads below: position 1.5 gives 15.0, the value at file time 1.5.
    const OffsetLap wrapper(lap_over(file, 0.0, 2.0), 5.0, LapAxis::Time);

    EXPECT_EQ(wrapped_value_at(wrapper, 1.5, named("v"))->float_value, 15.0);
    // Just beyond the lap end still locates (at the end); further does not.
    EXPECT_EQ(wrapped_value_at(wrapper, 2.0000005, named("v"))->float_value, 20.0);
    EXPECT_FALSE(wrapped_value_at(wrapper, 2.00001, named("v")));
    EXPECT_EQ(wrapped_heading_at(wrapper, 0.5), 0.0);
    EXPECT_EQ(wrapped_position_at(wrapper, 1.0), (Point{0.0, 0.0}));
    EXPECT_TRUE(wrapped_kind_code_is_2_or_5(wrapper));
    // Samples 0, 1 and 2: the one exactly at the lap end is included.
    EXPECT_EQ(wrapped_full_sample_range(wrapper).size(), 3u);
}

}  // namespace
}  // namespace kelvanor::telemetry
