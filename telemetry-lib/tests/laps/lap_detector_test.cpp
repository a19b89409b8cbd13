/*
 * Drives a synthetic car round a circuit and checks which laps LapDetector finds in the recording.
 * The tests string together stretches of driving, standing, gaps and GPS jumps in an
 * OutingBuilder, build a file from them and run a detector over it, with the circuit's track or
 * with the finish point alone. Lap ends are fractional sample indices, so at ten samples a second
 * an expected time in seconds appears times ten. detect_all_laps and finish are called on a
 * temporary or moved detector, which ends its use; the stepwise tests call advance_to and
 * current_lap before that.
 */
#include "telemetry-lib/laps/lap_detector.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "laps/circuit_fixture.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

constexpr double kLap = 60.0;  // seconds per lap of the synthetic circuit
// Samples per second: the line crossed after 5 s lies at sample index 50, and one lap spans 600
// samples.
constexpr double kRate = 10.0;

// Reduces laps to their texts, so one comparison checks the order, the kinds and the numbers of
// regular laps, and a failure prints both lists.
std::vector<std::string> kinds_of(const std::vector<Lap>& laps) {
    std::vector<std::string> kinds;
    for (const Lap& lap : laps) {
        kinds.push_back(lap_type_text(lap.kind));
    }
    return kinds;
}

// The track comes from the default CircuitSpec, so the file must be built from that spec too, or
// the lines would not lie where the car drives.
std::vector<Lap> detect_with_track(const FileHandle& file) {
    return LapDetector::from_track(file, testing::make_circuit_track(CircuitSpec{}))
        .detect_all_laps();
}

// One scripted outing: drive appends its stretches to a builder that already has its start angle,
// and expected lists the lap texts in driving order.
struct CrossingCase {
    std::string name;
    std::function<void(OutingBuilder&)> drive;
    std::vector<std::string> expected;
};

// The car starts 30 degrees before the line, so the first crossing comes after
// 5 s and then one every 60 s.
TEST(LapDetection, ClassifiesLapsAcrossOutings) {
    // With crossings at 5, 65, 125 and 185 s, the 200 s of the first case give an out-lap of 5 s,
    // three full laps and an in-lap of 15 s. Only regular laps advance the number: in the other
    // cases a cut or incomplete lap between two regular ones leaves no hole in the count.
    const std::vector<CrossingCase> cases = {
        {"clean laps",
         [](OutingBuilder& b) { b.drive(200, kLap); },
         {"OutLap", "RegularLap(1)", "RegularLap(2)", "RegularLap(3)", "InLap"}},
        {"pit stop standing just before the line",
         [](OutingBuilder& b) { b.drive(64.8, kLap).stop(60).drive(100, kLap); },
         {"OutLap", "RegularLap(1)", "RegularLap(2)", "InLap"}},
        {"discontinuity cuts the lap and restarts an out-lap",
         [](OutingBuilder& b) { b.drive(100, kLap).gap(10, kLap).drive(150, kLap); },
         {"OutLap", "RegularLap(1)", "DiscontinuousLap", "DiscontinuousLap", "RegularLap(2)",
          "RegularLap(3)", "InLap"}},
        // The lap after the jump runs only 22 s to the line and is dropped.
        {"long GPS jump cuts the lap",
         [](OutingBuilder& b) { b.drive(100, kLap).jump(3, kLap).drive(150, kLap); },
         {"OutLap", "RegularLap(1)", "DiscontinuousLap", "RegularLap(2)", "RegularLap(3)",
          "InLap"}},
        {"short GPS spike is ignored",
         [](OutingBuilder& b) { b.drive(100, kLap).jump(0.5, kLap).drive(100, kLap); },
         {"OutLap", "RegularLap(1)", "RegularLap(2)", "RegularLap(3)", "InLap"}},
        {"GPS jump right after the line: the lap after it is not timed",
         [](OutingBuilder& b) { b.drive(66, kLap).jump(3, kLap).drive(100, kLap); },
         {"OutLap", "RegularLap(1)", "DiscontinuousLap", "InLap"}},
        {"lap missing a sector line is an in-lap",
         [](OutingBuilder& b) {
             // Around the sector 2 line (120 degrees, 20 s into the lap) the car
             // runs 100 m wide of the outline.
             b.drive(77, kLap).drive(5, kLap, 0, 100).drive(6, kLap, 100, 100);
             // The sector 2 line is due at 65 + 20 = 85 s, inside the stretch from 82 s to 88 s
             // that is fully wide. The stretches still add up to 200 s, so the finish is crossed
             // at 125 s and 185 s as usual and only the sector line is missed.
             b.drive(5, kLap, 100, 0).drive(107, kLap);
         },
         {"OutLap", "RegularLap(1)", "InLap", "RegularLap(2)", "InLap"}},
        {"car that turns back 4 m before the line is not counted",
         [](OutingBuilder& b) { b.drive(4.9, kLap).drive(5, -kLap).drive(100, kLap); },
         {"OutLap", "RegularLap(1)", "InLap"}},
        {"outing that never reaches the finish",
         [](OutingBuilder& b) { b.drive(4, kLap); },
         {"OutLap"}},
    };
    for (const CrossingCase& c : cases) {
        // A new builder for each case, so no samples carry over from the one before.
        OutingBuilder builder(CircuitSpec{}, kRate);
        c.drive(builder);
        const auto laps = detect_with_track(builder.build());
        EXPECT_EQ(kinds_of(laps), c.expected) << c.name;
        for (const Lap& lap : laps) {
            // The slots are optional, one per sector of the track: a sector the lap never touched
            // is an empty slot, not a shorter list.
            EXPECT_EQ(lap.sector_slots.size(), 3u) << c.name;
            EXPECT_LE(lap.start, lap.end) << c.name;
        }
    }
}

// The list of kinds alone would not show where the out-lap ended. A crossing counted at the first
// approach would put its end near 4.9 s, far outside the tolerance.
TEST(LapDetection, TurningBackBeforeTheLineLeavesTheOutLapOpen) {
    OutingBuilder builder(CircuitSpec{}, kRate);
    builder.drive(4.9, kLap).drive(5, -kLap).drive(100, kLap);
    const FileHandle file = builder.build();
    const auto laps = detect_with_track(file);
    ASSERT_FALSE(laps.empty());
    // The line is crossed 5 s after driving on again, at 14.9 s.
    EXPECT_NEAR(file->time_at_index(laps[0].end), 14.9, 0.1);
}

TEST(LapDetection, RegularLapsHaveCompleteSectorsAndCrossingConfirmation) {
    OutingBuilder builder(CircuitSpec{}, kRate);
    builder.drive(200, kLap);
    const auto laps = detect_with_track(builder.build());
    ASSERT_EQ(laps.size(), 5u);

    // The car joins 30 degrees before the line, in the last sector, so the first two slots stay
    // empty and the third holds only the 5 s up to the line.
    const Lap& out = laps[0];
    EXPECT_FALSE(out.sector_slots[0]);
    EXPECT_FALSE(out.sector_slots[1]);
    ASSERT_TRUE(out.sector_slots[2]);
    EXPECT_EQ(out.sector_slots[2]->status, SectorStatus::OutLapStart);
    EXPECT_TRUE(out.ends_at_finish);

    const Lap& first = laps[1];
    EXPECT_NEAR(first.start, 50.0, 0.6);  // 5 s at 10 Hz
    // 5 s plus one lap is 65 s, index 650. The tolerance is about half a sample because a crossing
    // falls between samples.
    EXPECT_NEAR(first.end, 650.0, 0.6);
    EXPECT_TRUE(first.starts_at_finish);
    EXPECT_TRUE(first.ends_at_finish);
    ASSERT_TRUE(first.confirmation);
    // The lap ends at the crossing itself; the confirmation is an index that must lie strictly
    // after it.
    EXPECT_GT(static_cast<double>(*first.confirmation), first.end);
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(first.sector_slots[k]) << k;
        EXPECT_EQ(first.sector_slots[k]->status, SectorStatus::Complete);
        // The three sector lines are evenly spaced: 60 s / 3 = 20 s, or 200 samples.
        EXPECT_NEAR(first.sector_slots[k]->end - first.sector_slots[k]->start, 200.0, 1.0);
    }
    // Start and end count samples, but duration() is in seconds.
    EXPECT_NEAR(first.duration(), 60.0, 0.05);

    // The last crossing is at 185 s, which leaves 15 s of driving. The sector 2 line would come
    // after 20 s, so the first sector is cut short and the second never begins.
    const Lap& in = laps.back();
    EXPECT_FALSE(in.ends_at_finish);
    ASSERT_TRUE(in.sector_slots[0]);
    EXPECT_EQ(in.sector_slots[0]->status, SectorStatus::InLapEnd);
    EXPECT_FALSE(in.sector_slots[1]);
}

// A recording that ends before the car reaches the next line leaves its last sector unfinished:
// however short, it must never pass for a sector time.
TEST(LapDetection, ARecordingThatEndsInsideASectorCompletesNoSector) {
    // Angles are degrees from the finish line and the car covers 6 degrees a second. The last case
    // runs from 150 to 180 degrees, between the sector lines at 120 and 240.
    const struct {
        const char* name;
        double start_angle;
        double seconds;
    } cases[] = {
        {"starts on the line and stops in the first sector", 0.0, 3.0},
        {"never reaches the finish", -30.0, 4.0},
        {"joins in the middle of a sector and stops in it", 150.0, 5.0},
    };
    for (const auto& c : cases) {
        OutingBuilder builder(CircuitSpec{}, kRate, c.start_angle);
        builder.drive(c.seconds, kLap);
        const auto laps = detect_with_track(builder.build());
        ASSERT_EQ(laps.size(), 1u) << c.name;
        EXPECT_EQ(lap_type_text(laps[0].kind), "OutLap") << c.name;
        // Empty slots are skipped, since a sector that was never entered cannot be taken for a
        // complete one.
        for (const auto& slot : laps[0].sector_slots)
            if (slot) {
                EXPECT_NE(slot->status, SectorStatus::Complete) << c.name;
            }
    }
}

// A recording, or a segment after a cut, that begins a few metres past the line never showed
// the car crossing it: the lap up to the next pass is an out-lap, with a track and with the
// finish point alone. Starting on the line itself, or just before it, the first lap is timed.
TEST(LapDetection, ALapIsTimedOnlyFromALineTheCarWasSeenOn) {
    // In the last case the gap ends at 100 + 25.5 = 125.5 s, half a second after the crossing due
    // at 125 s. Half a second is 3 degrees, which puts the car 21 m past the line.
    const struct {
        const char* name;
        double start_angle;  // 3 degrees are 21 m of the circuit
        std::function<void(OutingBuilder&)> drive;
        std::vector<std::string> expected;
    } cases[] = {
        {"starts 21 m past the line",
         3.0,
         [](OutingBuilder& b) { b.drive(130, kLap); },
         {"OutLap", "RegularLap(1)", "InLap"}},
        {"stands 21 m past the line, then drives off",
         3.0,
         [](OutingBuilder& b) { b.stop(5).drive(130, kLap); },
         {"OutLap", "RegularLap(1)", "InLap"}},
        {"starts on the line",
         0.0,
         [](OutingBuilder& b) { b.drive(130, kLap); },
         {"RegularLap(1)", "RegularLap(2)", "InLap"}},
        {"starts 21 m before the line",
         -3.0,
         [](OutingBuilder& b) { b.drive(130, kLap); },
         {"OutLap", "RegularLap(1)", "RegularLap(2)", "InLap"}},
        {"a cut after which the car is 21 m past the line",
         -30.0,
         [](OutingBuilder& b) { b.drive(100, kLap).gap(25.5, kLap).drive(130, kLap); },
         // The partial lap after the cut started at a discontinuity and is labelled so.
         {"OutLap", "RegularLap(1)", "DiscontinuousLap", "DiscontinuousLap", "RegularLap(2)",
          "InLap"}},
    };
    const Point finish = testing::circuit_point(CircuitSpec{}, 0.0);
    for (const auto& c : cases) {
        OutingBuilder builder(CircuitSpec{}, kRate, c.start_angle);
        c.drive(builder);
        const FileHandle file = builder.build();
        const auto with_track = detect_with_track(file);
        // The finish is also the only entry in the sector list, so here the whole lap is one
        // sector.
        const auto by_point = LapDetector::from_points(file, finish, {finish}).detect_all_laps();
        EXPECT_EQ(kinds_of(with_track), c.expected) << c.name << ", with the track";
        EXPECT_EQ(kinds_of(by_point), c.expected) << c.name << ", by the point";
        for (const auto* laps : {&with_track, &by_point})
            for (const Lap& lap : *laps)
                if (lap.kind.kind == LapKind::RegularLap) {
                    // Guards against a lap timed from the wrong place: one begun 21 m past the
                    // line would last 59.5 s and still carry the right kind.
                    EXPECT_NEAR(lap.duration(), kLap, 0.1) << c.name;
                }
    }
}

TEST(LapDetection, DiscontinuityLeavesTheGapOutsideEveryLap) {
    OutingBuilder builder(CircuitSpec{}, kRate);
    builder.drive(100, kLap).gap(10, kLap).drive(150, kLap);
    const auto laps = detect_with_track(builder.build());
    ASSERT_GE(laps.size(), 4u);
    // This lap starts at 65 s and is cut at 100 s. The sector 2 line was passed at 85 s, so the
    // first sector is complete and the second is broken off after 15 s.
    const Lap& cut = laps[2];
    const Lap& after = laps[3];
    // Both ends are whole samples on either side of the gap; nothing is interpolated across it,
    // and neither lap counts the missing 10 s.
    EXPECT_DOUBLE_EQ(cut.end, 999.0);  // last sample before the gap
    EXPECT_DOUBLE_EQ(after.start, 1000.0);
    ASSERT_TRUE(cut.sector_slots[1]);
    EXPECT_EQ(cut.sector_slots[1]->status, SectorStatus::Discontinuous);
    EXPECT_EQ(cut.sector_slots[0]->status, SectorStatus::Complete);
}

TEST(LapDetection, BridgedGapKeepsTheLap) {
    OutingBuilder builder(CircuitSpec{}, kRate);
    builder.drive(100, kLap).gap(10, kLap).drive(150, kLap);
    const FileHandle file = builder.build();
    auto detector = LapDetector::from_track(file, testing::make_circuit_track(CircuitSpec{}));
    // The gap is named by the id of the first sample after it: 100 s at 10 Hz fill indices 0 to
    // 999. The kind has to be set before detection runs.
    detector.set_gap_kind(*file->sample_id_at(1000), kBridgedGapKind);
    // With the gap bridged, the stretch from 65 s to 125 s stays one lap, where an ordinary gap
    // gives two discontinuous ones. The sector 3 line was due at 105 s, between the samples at 100
    // s and 110 s.
    const auto laps = std::move(detector).detect_all_laps();
    // The line of sector 3 fell into the gap, so the bridged lap is not timed.
    EXPECT_EQ(kinds_of(laps),
              (std::vector<std::string>{"OutLap", "RegularLap(1)", "DiscontinuousLap",
                                        "RegularLap(2)", "RegularLap(3)", "InLap"}));
}

TEST(LapDetection, WithoutTrackUsesTheFinishPointAndFirstDirection) {
    OutingBuilder builder(CircuitSpec{}, kRate);
    builder.drive(200, kLap);
    const FileHandle file = builder.build();
    const Point finish = testing::circuit_point(CircuitSpec{}, 0.0);
    const auto laps = LapDetector::from_points(file, finish, {finish}).detect_all_laps();
    EXPECT_EQ(kinds_of(laps), (std::vector<std::string>{"OutLap", "RegularLap(1)", "RegularLap(2)",
                                                        "RegularLap(3)", "InLap"}));
    for (const Lap& lap : laps) {
        // One sector point was given, so there is one slot, and without a track there is no
        // projection.
        ASSERT_EQ(lap.sector_slots.size(), 1u);
        EXPECT_FALSE(lap.projection);
    }
    // The first crossing is on the line through the finish point like the
    // later ones, not where the car enters the 30 m circle around it.
    EXPECT_NEAR(laps[1].duration(), 60.0, 0.1);
    // The second lap lies between two later crossings and serves as the reference for the first.
    EXPECT_NEAR(laps[2].duration(), 60.0, 0.1);
}

TEST(LapDetection, OneSampleFileHasNoLapAndNoCrossingFileIsOneOutLap) {
    OutingBuilder one(CircuitSpec{}, kRate);
    // A tenth of a second at 10 Hz is a single sample, too little to span a lap.
    one.drive(0.1, kLap);
    EXPECT_TRUE(detect_with_track(one.build()).empty());

    // A recorded finish point on another continent is never crossed.
    OutingBuilder far(CircuitSpec{}, kRate);
    far.drive(200, kLap);
    const FileHandle file = far.build();
    const auto laps = LapDetector::from_points(file, Point{25.45, -80.41}, {Point{25.45, -80.41}})
                          .detect_all_laps();
    ASSERT_EQ(laps.size(), 1u);
    EXPECT_EQ(laps[0].kind.kind, LapKind::OutLap);
    EXPECT_DOUBLE_EQ(laps[0].start, 0.0);
    // With no crossing to close it, the out-lap runs to the last sample, whose index is one less
    // than the count.
    EXPECT_DOUBLE_EQ(laps[0].end, static_cast<double>(file->sample_count() - 1));
}

// Compares starts and ends exactly, without a tolerance: detection in steps must yield the very
// same numbers as detection in one go. The size check comes first because the loop indexes both
// lists.
bool same_laps(const std::vector<Lap>& a, const std::vector<Lap>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].kind == b[i].kind) || a[i].start != b[i].start || a[i].end != b[i].end ||
            a[i].sector_slots != b[i].sector_slots || a[i].confirmation != b[i].confirmation) {
            return false;
        }
    }
    return true;
}

TEST(LapDetection, GrowingOutingStepByStepGivesTheWholeFileLaps) {
    OutingBuilder builder(CircuitSpec{}, kRate);
    builder.drive(100, kLap).gap(10, kLap).drive(130, kLap).jump(3, kLap).drive(90, kLap);
    const FileHandle file = builder.build();
    const auto track = testing::make_circuit_track(CircuitSpec{});
    const auto whole = LapDetector::from_track(file, track).detect_all_laps();

    auto live = LapDetector::from_track(file, track);
    std::vector<Lap> stepped;
    // A lap is 600 samples, no multiple of 37, so the limits fall at a different place in
    // successive laps. The last limit may lie past the end of the file; the loop stops once
    // next_index reaches the sample count.
    for (std::uint64_t limit = 37; live.next_index() < file->sample_count(); limit += 37) {
        for (Lap& lap : live.advance_to(limit)) {
            stepped.push_back(std::move(lap));
        }
        // Asked between steps on purpose: looking at the open lap must not disturb the laps that
        // come out later.
        if (auto open = live.current_lap()) {
            EXPECT_EQ(open->kind.kind, LapKind::CurrentLap);
            EXPECT_EQ(open->sector_slots.size(), 3u);
        }
    }
    // Hands over what advance_to has not yet returned, such as the lap still open when the samples
    // run out.
    for (Lap& lap : std::move(live).finish()) {
        stepped.push_back(std::move(lap));
    }
    EXPECT_TRUE(same_laps(whole, stepped));
    // The loop below indexes both lists, so a difference in length has to end the test here. The
    // texts then show which lap differs and how.
    ASSERT_EQ(whole.size(), stepped.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(testing::describe(whole[i]), testing::describe(stepped[i]));
    }
}

// Longer than one stretch between two reads of the flag, with a gap across the first stretch's end.
TEST(LapDetection, ACancellableDetectionGivesTheWholeFileLapsUnlessItsFlagIsRaised) {
    OutingBuilder builder(CircuitSpec{}, kRate);
    builder.drive(400, kLap).gap(10, kLap).drive(300, kLap);
    const FileHandle file = builder.build();
    const auto track = testing::make_circuit_track(CircuitSpec{});
    const auto whole = LapDetector::from_track(file, track).detect_all_laps();
    // Checks the premise of the test: 400 s and 300 s at 10 Hz give about 7000 samples.
    ASSERT_GT(file->sample_count(), 4096u);

    std::atomic<bool> cancelled{false};
    // The flag stays down here, so a result must be present and equal to that of the plain call.
    const auto kept = LapDetector::from_track(file, track).detect_all_laps(cancelled);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(testing::describe((*kept)[i]), testing::describe(whole[i]));
    }
    // Raised before the detection starts: the answer is then no result at all, not a shortened
    // list of laps.
    cancelled = true;
    EXPECT_FALSE(LapDetector::from_track(file, track).detect_all_laps(cancelled));
}

TEST(LapDetection, CurrentLapEndsAtTheLastProcessedSampleInProgress) {
    OutingBuilder builder(CircuitSpec{}, kRate);
    builder.drive(90, kLap);
    const FileHandle file = builder.build();
    auto detector = LapDetector::from_track(file, testing::make_circuit_track(CircuitSpec{}));
    // The limit is exclusive: samples 0 to 699 are processed, so the open lap ends at 699.
    detector.advance_to(700);  // 70 s: one regular lap done, 5 s into the next
    const auto open = detector.current_lap();
    ASSERT_TRUE(open);
    EXPECT_DOUBLE_EQ(open->end, 699.0);
    EXPECT_FALSE(open->ends_at_finish);
    EXPECT_FALSE(open->confirmation);
    ASSERT_TRUE(open->sector_slots[0]);
    // The lap began at 65 s, so at 70 s the car is 5 s into a sector of 20 s.
    EXPECT_EQ(open->sector_slots[0]->status, SectorStatus::InProgress);
    ASSERT_TRUE(open->projection);
    // Asking again changes nothing.
    EXPECT_EQ(testing::describe(*detector.current_lap()), testing::describe(*open));
}

}  // namespace
}  // namespace kelvanor::telemetry
