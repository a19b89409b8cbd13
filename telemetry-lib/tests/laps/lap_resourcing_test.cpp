#include "telemetry-lib/laps/lap_resourcing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

struct Outing {
    OutingBuilder builder{CircuitSpec{}, 10.0};
    FileHandle file;
    std::vector<LapPtr> laps;

    explicit Outing(TrackHandle track) {
        builder.drive(200, 60.0);
        file = builder.build();
        for (Lap& lap : LapDetector::from_track(file, track).detect_all_laps()) {
            laps.push_back(std::make_shared<const Lap>(std::move(lap)));
        }
    }
};

TEST(LapResourcing, LapMovesOntoTheFirstClipThatHoldsIt) {
    const Outing outing(testing::make_circuit_track(CircuitSpec{}));
    const LapPtr lap = outing.laps[1];               // about 50 .. 650
    const FileHandle clip = outing.builder.build();  // a separate copy of the samples
    const std::uint64_t first = static_cast<std::uint64_t>(lap->start) - 10;
    struct Case {
        std::string name;
        std::vector<LapClip> clips;
        bool moved;
    };
    const Case cases[] = {
        {"no clip of this file", {LapClip{clip, 0, clip}}, false},
        {"clip starts after the lap's first sample",
         {LapClip{outing.file, static_cast<std::uint64_t>(lap->start) + 1, clip}},
         false},
        {"clip covering the lap", {LapClip{outing.file, first, clip}}, true},
    };
    for (const Case& c : cases) {
        const LapHandle moved = resource_onto_clips(lap->share(), c.clips);
        const auto& result = static_cast<const Lap&>(*moved.view);
        EXPECT_EQ(*result.file == *clip, c.moved) << c.name;
        if (c.moved) {
            EXPECT_DOUBLE_EQ(result.start, lap->start - static_cast<double>(first));
            // The same point of the lap in the clip: times and track distance agree.
            EXPECT_NEAR(*result.time_at(100.0), *lap->time_at(100.0), 1e-9);
            EXPECT_EQ(result.track_distance_at(100.0), lap->track_distance_at(100.0));
        } else {
            EXPECT_DOUBLE_EQ(result.start, lap->start) << c.name;
        }
    }
    // A clip too short to hold the lap's end.
    const std::uint64_t too_short = static_cast<std::uint64_t>(lap->end) - first;
    const auto prefix = outing.builder.build_prefix(too_short);
    const LapHandle kept = resource_onto_clips(lap->share(), {LapClip{outing.file, first, prefix}});
    EXPECT_EQ(*static_cast<const Lap&>(*kept.view).file, *outing.file);
}

// Positions outside the index range: below zero or undefined count from sample 0, beyond it
// saturate, so a lap reaching past every sample never fits a clip.
TEST(LapResourcing, PositionsOutsideTheIndexRangeAreClampedBeforeTheClipIsChosen) {
    const Outing outing(testing::make_circuit_track(CircuitSpec{}));
    const FileHandle whole_copy = outing.builder.build();
    const std::vector<LapClip> clips{{outing.file, 0, whole_copy}};
    struct Case {
        std::string name;
        double start;
        double end;
        bool moved;
    };
    const Case cases[] = {
        {"negative start", -5.0, 100.0, true},
        {"undefined start", std::nan(""), 100.0, true},
        {"end past the file", 0.0, static_cast<double>(whole_copy->sample_count()), false},
        {"end past the index range", 0.0, 1e30, false},
        {"infinite end", 0.0, std::numeric_limits<double>::infinity(), false},
    };
    for (const Case& c : cases) {
        Lap lap = *outing.laps[1];
        lap.start = c.start;
        lap.end = c.end;
        const LapHandle moved =
            resource_onto_clips(std::make_shared<const Lap>(std::move(lap))->share(), clips);
        EXPECT_EQ(*static_cast<const Lap&>(*moved.view).file == *whole_copy, c.moved) << c.name;
    }
}

TEST(LapResourcing, OptimalAndOffsetLapsKeepTheirShape) {
    const Outing outing(testing::make_circuit_track(CircuitSpec{}));
    const auto optimal = OptimalLap::from_laps({outing.laps[1], outing.laps[2]});
    ASSERT_TRUE(optimal);
    const FileHandle copy = outing.builder.build();
    const std::vector<CapturedSource> captured{{outing.file, copy}};

    const LapHandle moved = resource_onto_captured(optimal->share(), captured);
    ASSERT_EQ(moved.kind, LapHandleKind::OptimalLap);
    for (const LapPtr& piece : static_cast<const OptimalLap&>(*moved.view).pieces) {
        EXPECT_EQ(*piece->file, *copy);
    }
    const LapHandle shifted = offset_lap(outing.laps[1]->share(), LapAxis::Time, 2.5);
    const LapHandle moved_shift = resource_onto_captured(shifted, captured);
    ASSERT_EQ(moved_shift.kind, LapHandleKind::OffsetLap);
    const auto& offset = static_cast<const OffsetLap&>(*moved_shift.view);
    EXPECT_EQ(offset.offset, 2.5);
    EXPECT_EQ(offset.axis, LapAxis::Time);
    EXPECT_EQ(*source_laps(moved_shift)[0]->file, *copy);
}

}  // namespace
}  // namespace kelvanor::telemetry
