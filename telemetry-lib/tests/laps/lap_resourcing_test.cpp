#include "telemetry-lib/laps/lap_resourcing.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/live/live_snapshot.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

struct Outing {
    OutingBuilder builder{CircuitSpec{}, 10.0};
    FileHandle file;
    std::vector<LapPtr> laps;

    explicit Outing(const TrackHandle& track = testing::make_circuit_track(CircuitSpec{})) {
        builder.drive(200, 60.0);
        file = builder.build();
        for (Lap& lap : LapDetector::from_track(file, track).detect_all_laps()) {
            laps.push_back(std::make_shared<const Lap>(std::move(lap)));
        }
    }
};

// Every kind of handle comes back in its own shape over the captured copies, answering as
// it did over the loaded file, and later changes to the loaded file do not reach it.
TEST(LapResourcing, HandlesMoveOntoCapturedCopiesInTheirOwnShape) {
    const Outing outing;
    const auto optimal = OptimalLap::from_laps({outing.laps[1], outing.laps[2]});
    ASSERT_TRUE(optimal);
    struct Case {
        std::string name;
        LapHandle handle;
        LapHandleKind kind;
    };
    const Case cases[] = {
        {"recorded", outing.laps[1]->share(), LapHandleKind::Lap},
        {"optimal", optimal->share(), LapHandleKind::OptimalLap},
        {"aligned", offset_lap(outing.laps[1]->share(), LapAxis::Time, 2.5),
         LapHandleKind::OffsetLap},
    };
    for (const Case& c : cases) {
        const std::vector<CapturedSource> captured = capture_lap_sources(c.handle);
        ASSERT_EQ(captured.size(), 1u) << c.name << ": one file, captured once";
        EXPECT_FALSE(*captured[0].copy == *outing.file) << c.name;
        const LapHandle moved = resource_onto_captured(c.handle, captured);
        EXPECT_EQ(moved.kind, c.kind) << c.name;
        for (const LapPtr& lap : source_laps(moved)) {
            EXPECT_TRUE(*lap->file == *captured[0].copy) << c.name;
        }
        for (double x : {0.0, 100.0, 250.5}) {
            EXPECT_EQ(moved->time_at(x), c.handle->time_at(x)) << c.name << " at " << x;
            EXPECT_EQ(moved->distance_at(x), c.handle->distance_at(x)) << c.name << " at " << x;
        }
    }
    const LapHandle aligned =
        resource_onto_captured(cases[2].handle, capture_lap_sources(cases[2].handle));
    const auto& offset = static_cast<const OffsetLap&>(*aligned.view);
    EXPECT_EQ(offset.offset, 2.5);
    EXPECT_EQ(offset.axis, LapAxis::Time);

    const std::vector<CapturedSource> captured = capture_lap_sources(cases[0].handle);
    ASSERT_TRUE(outing.file->insert_event(TelemetryEvent{"later", 1.0, 2.0, "marker", {}, {}}));
    EXPECT_TRUE(captured[0].copy->events().by_time().empty());
}

// The outing's samples from `from` on as a clip of its own.
OutingSegment clip_from(const TelemetryFile& outing, std::uint64_t from) {
    const auto copy =
        copy_storage_range(outing.storage().read().state(), from, outing.sample_count());
    return OutingSegment{
        .source = segment_source_of(outing),
        .first_sample = from,
        .file = std::make_shared<const TelemetryFile>(TelemetryFile::from_state(copy))};
}

std::uint64_t first_sample_of(const Lap& lap) {
    return static_cast<std::uint64_t>(std::floor(lap.start));
}

// Every kind of handle comes back in its own shape over the clips that hold its laps, answering
// as it did over the loaded files; a lap no clip holds stays the very lap it was.
TEST(LapResourcing, HandlesMoveOntoTheClipsThatHoldTheirLapsInTheirOwnShape) {
    const TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    const Outing one(track);
    const Outing two(track);
    ASSERT_GE(one.laps.size(), 3u);
    ASSERT_GE(two.laps.size(), 3u);
    // Both outings drove the same laps: the optimal lap takes its first sector from the first
    // outing and the others from the same lap of the second.
    auto optimal = OptimalLap::from_laps({one.laps[1]});
    ASSERT_TRUE(optimal);
    ASSERT_EQ(optimal->pieces.size(), 3u);
    optimal->pieces[1] = optimal->pieces[2] = two.laps[1];
    const std::vector<OutingSegment> clips = {
        clip_from(*one.file, first_sample_of(*one.laps[1])),
        clip_from(*two.file, first_sample_of(*two.laps[1])),
    };
    struct Case {
        std::string name;
        LapHandle handle;
        LapHandleKind kind;
    };
    const Case cases[] = {
        {"recorded", one.laps[1]->share(), LapHandleKind::Lap},
        {"optimal over two outings", optimal->share(), LapHandleKind::OptimalLap},
        {"aligned", offset_lap(two.laps[1]->share(), LapAxis::Time, 2.5), LapHandleKind::OffsetLap},
    };
    for (const Case& c : cases) {
        const LapHandle moved = resource_onto_clips(c.handle, clips);
        EXPECT_EQ(moved.kind, c.kind) << c.name;
        const std::vector<LapPtr> before = source_laps(c.handle);
        const std::vector<LapPtr> after = source_laps(moved);
        ASSERT_EQ(after.size(), before.size()) << c.name;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const bool first_outing = *before[i]->file == *one.file;
            EXPECT_EQ(after[i]->file, clips[first_outing ? 0 : 1].file) << c.name << " lap " << i;
        }
        for (double x : {0.0, 100.0, 250.5}) {
            EXPECT_EQ(moved->time_at(x), c.handle->time_at(x)) << c.name << " at " << x;
            EXPECT_EQ(moved->distance_at(x), c.handle->distance_at(x)) << c.name << " at " << x;
        }
    }
    const LapHandle moved_aligned = resource_onto_clips(cases[2].handle, clips);
    const auto& aligned = static_cast<const OffsetLap&>(*moved_aligned.view);
    EXPECT_EQ(aligned.offset, 2.5);
    EXPECT_EQ(aligned.axis, LapAxis::Time);

    // The first lap starts before either clip: it stays on its outing, the very same lap.
    const LapHandle unheld{LapHandleKind::Lap, one.laps[0]};
    EXPECT_EQ(resource_onto_clips(unheld, clips).view, unheld.view);
}

}  // namespace
}  // namespace kelvanor::telemetry
