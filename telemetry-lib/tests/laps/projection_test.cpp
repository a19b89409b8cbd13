#include "telemetry-lib/laps/projection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/geo_math.hpp"

namespace kelvanor::telemetry {
namespace {

// A projection that has read samples 0..n-1 of a lap starting on sample 0,
// with the given track distance per sample.
Projection projection_of(const std::vector<double>& distances) {
    Projection p;
    for (std::size_t k = 0; k < distances.size(); ++k) {
        p.forward.push_back({static_cast<double>(k), distances[k]});
        if (p.reverse.empty() || distances[k] > p.reverse.back().key) {
            p.reverse.push_back({distances[k], static_cast<double>(k)});
        }
    }
    p.next_index = distances.size();
    return p;
}

TEST(ProjectionLookup, ForwardInterpolatesAndHoldsTheLastDistance) {
    const Projection p = projection_of({0.0, 10.0, 20.0, 40.0});
    struct Case {
        double position;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {0.0, 0.0},  {1.0, 10.0},  {2.5, 30.0},           {3.0, 40.0},
        {7.0, 40.0}, {-1e-7, 0.0}, {-2e-6, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.forward_lookup(c.position), c.expected) << c.position;
    }
}

// Samples without a position leave no entry: the entry for a position lies below where one
// entry per sample would put it. A copy sharing a longer lap's log reads only its own entries.
TEST(ProjectionLookup, ForwardFindsItsEntriesPastSkippedSamplesAndAShorterCopy) {
    Projection p;
    std::vector<std::pair<double, double>> entries;
    for (std::size_t k = 0; k < 2000; ++k) {
        if (k % 7 == 3 || (k > 900 && k < 1300))
            continue;  // no position read for this sample
        entries.emplace_back(static_cast<double>(k), 2.0 * static_cast<double>(k) + 1.0);
        p.forward.push_back({entries.back().first, entries.back().second});
    }
    p.next_index = 2000;
    const auto expected = [&](double q, std::size_t end) -> std::optional<double> {
        const auto at = std::lower_bound(entries.begin(), entries.begin() + end, q,
                                         [](const auto& e, double v) { return e.first < v; });
        if (at != entries.begin() + end && at->first == q)
            return at->second;
        if (at == entries.begin() || at == entries.begin() + end)
            return std::nullopt;
        const auto& [k0, v0] = *(at - 1);
        const auto& [k1, v1] = *at;
        const double f = (q - k0) / (k1 - k0);
        return v0 * (1.0 - f) + v1 * f;
    };
    for (double q = 0.0; q < 1999.0; q += 3.7)
        EXPECT_EQ(p.forward_lookup(q), expected(q, entries.size())) << q;
    // Read only up to sample 1500 (a copy of the longer lap's projection).
    p.next_index = 1501;
    const std::size_t seen = static_cast<std::size_t>(
        std::upper_bound(entries.begin(), entries.end(), 1500.0,
                         [](double v, const auto& e) { return v < e.first; }) -
        entries.begin());
    for (double q = 0.0; q < 1500.0; q += 3.7)
        EXPECT_EQ(p.forward_lookup(q), expected(q, seen)) << q;
    EXPECT_EQ(p.forward_lookup(1700.0), entries[seen - 1].second);
}

TEST(ProjectionLookup, ForwardSuccessorAtZeroGivesZero) {
    // A lap anchored at the finish whose second sample is placed at 0 again.
    const Projection p = projection_of({5.0, 0.0, 12.0});
    EXPECT_EQ(p.forward_lookup(0.5), 0.0);
}

TEST(ProjectionLookup, ReverseKeepsTheFirstPositionAndIgnoresEntriesBeyondTheLap) {
    Projection p = projection_of({0.0, 10.0, 10.0, 30.0, 50.0});
    EXPECT_EQ(p.reverse_lookup(10.0), 1.0);  // two samples at 10 m: the first wins
    EXPECT_EQ(p.reverse_lookup(20.0), 2.0);  // between 10 m (1) and 30 m (3)
    EXPECT_EQ(p.reverse_lookup(-2e-6), std::nullopt);
    // Seen as a lap that ends at sample 3, the 50 m entry does not exist.
    p.next_index = 4;
    EXPECT_EQ(p.reverse_lookup(40.0), std::nullopt);
    EXPECT_EQ(p.reverse_lookup(30.0), 3.0);
}

TEST(ProjectionLookup, ReverseBelowTheFirstDistanceHasNoPredecessor) {
    // A lap starting 0.4 samples before its first whole sample.
    Projection p;
    p.forward.push_back({0.4, 12.0});
    p.forward.push_back({1.4, 20.0});
    p.reverse.push_back({12.0, 0.4});
    p.reverse.push_back({20.0, 1.4});
    p.first_index = 11;
    p.next_index = 13;
    p.start_offset = 0.4;
    EXPECT_EQ(p.reverse_lookup(5.0), std::nullopt);
    EXPECT_NEAR(*p.reverse_lookup(16.0), 0.9, 1e-12);
}

TEST(ProjectionLookup, NothingBeforeAnySampleIsRead) {
    Projection p;
    EXPECT_EQ(p.forward_lookup(0.0), std::nullopt);
    EXPECT_EQ(p.reverse_lookup(0.0), std::nullopt);
}

TEST(SharedEntryLog, BoundsMatchASearchOfTheKeysAcrossChunkEdges) {
    // Sizes around the 256-entry chunks, keys with runs of equal values.
    for (const std::size_t size : {0U, 1U, 255U, 256U, 257U, 600U, 768U}) {
        SharedEntryLog log;
        std::vector<double> keys;
        for (std::size_t i = 0; i < size; ++i) {
            keys.push_back(static_cast<double>(i / 3));
            log.push_back({keys.back(), static_cast<double>(i)});
        }
        for (double key = -1.0; key <= static_cast<double>(size / 3) + 1.0; key += 0.5) {
            const auto lower = std::lower_bound(keys.begin(), keys.end(), key) - keys.begin();
            const auto upper = std::upper_bound(keys.begin(), keys.end(), key) - keys.begin();
            EXPECT_EQ(log.lower_bound(key), static_cast<std::size_t>(lower)) << size << " " << key;
            EXPECT_EQ(log.upper_bound(key), static_cast<std::size_t>(upper)) << size << " " << key;
        }
    }
    // A copy sees its own entries only, though another copy wrote on into a shared chunk.
    SharedEntryLog a;
    for (int i = 0; i < 300; ++i)
        a.push_back({static_cast<double>(i), 0.0});
    SharedEntryLog b = a;
    b.push_back({1000.0, 0.0});
    EXPECT_EQ(a.lower_bound(1000.0), 300U);
    EXPECT_EQ(b.lower_bound(1000.0), 300U);
    EXPECT_EQ(b.upper_bound(1000.0), 301U);
}

TEST(SharedEntryLog, CopiesShareWhatTheySeeAndGrowApart) {
    SharedEntryLog a;
    for (int k = 0; k < 300; ++k) {  // more than one chunk
        a.push_back({double(k), double(k)});
    }
    SharedEntryLog b = a;
    a.push_back({300.0, 1.0});
    b.push_back({300.0, 2.0});  // the slot is taken: b gets its own chunk
    EXPECT_EQ(a.size(), 301u);
    EXPECT_EQ(b.size(), 301u);
    EXPECT_EQ(a[300].value, 1.0);
    EXPECT_EQ(b[300].value, 2.0);
    EXPECT_EQ(b[299].value, 299.0);
    EXPECT_EQ(a.lower_bound(150.5), 151u);
    EXPECT_EQ(a.upper_bound(150.0), 151u);
}

TEST(SharedEntryLog, ConcurrentCopiesAppendWithoutInterference) {
    SharedEntryLog base;
    base.push_back({0.0, 0.0});
    SharedEntryLog x = base;
    SharedEntryLog y = base;
    std::thread tx([&] {
        for (int k = 1; k < 2000; ++k)
            x.push_back({double(k), 1.0});
    });
    std::thread ty([&] {
        for (int k = 1; k < 2000; ++k)
            y.push_back({double(k), 2.0});
    });
    tx.join();
    ty.join();
    for (std::size_t k = 1; k < 2000; ++k) {
        ASSERT_EQ(x[k].value, 1.0);
        ASSERT_EQ(y[k].value, 2.0);
    }
}

TEST(GeoMath, ClosestApproachClampsToTheSegment) {
    const SegmentApproach a = closest_approach({0, 0}, {10, 0}, {15, 3});
    EXPECT_DOUBLE_EQ(a.t, 1.0);
    EXPECT_DOUBLE_EQ(a.unclamped_t, 1.5);
    EXPECT_DOUBLE_EQ(a.distance, std::hypot(5.0, 3.0));
    EXPECT_DOUBLE_EQ(closest_approach({1, 1}, {1, 1}, {4, 5}).distance, 5.0);
}

TEST(ProjectionOfLaps, LapStartingAtTheFinishIsAnchoredAtZero) {
    testing::CircuitSpec spec;
    const TrackHandle track = testing::make_circuit_track(spec);
    const double length = track->geometry()->length();

    // The car is 10 m before the line: searched from the finish, it sits at 0;
    // placed freely, it sits at the far end of the outline.
    testing::OutingBuilder before(spec, 10.0, -1.5);
    before.drive(50, 60.0);
    const FileHandle file = before.build();
    const auto anchored = Projection::start(*file, 0.0, 400.0, track, true);
    ASSERT_TRUE(anchored);
    EXPECT_NEAR(*anchored->forward_lookup(0.0), 0.0, 1e-9);
    EXPECT_NEAR(*anchored->reverse_lookup(length / 3), 202.5, 1.5);
    const auto plain = Projection::start(*file, 0.0, 400.0, track, false);
    ASSERT_TRUE(plain);
    EXPECT_NEAR(*plain->forward_lookup(0.0), length - 10.47, 0.5);

    // 10 m past the line a lap simply starts where it is and follows the car.
    testing::OutingBuilder after(spec, 10.0, 1.5);
    after.drive(50, 60.0);
    const FileHandle file2 = after.build();
    const auto p = Projection::start(*file2, 0.0, 400.0, track, false);
    ASSERT_TRUE(p);
    EXPECT_NEAR(*p->forward_lookup(0.0), 10.47, 0.5);
    EXPECT_NEAR(*p->forward_lookup(400.0) - *p->forward_lookup(0.0), length * 2 / 3, 3.0);
}

TEST(ProjectionOfLaps, ReanchorsAfterAGapOnlyWhenNotBehind) {
    testing::CircuitSpec spec;
    testing::OutingBuilder builder(spec, 10.0, 10.0);
    builder.drive(20, 60.0).gap(5, 60.0).drive(20, 60.0);
    const FileHandle file = builder.build();
    const TrackHandle track = testing::make_circuit_track(spec);
    const auto p = Projection::start(*file, 0.0, 399.0, track, false);
    ASSERT_TRUE(p);
    // The gap of 5 s (30 degrees) is skipped by re-placing the car.
    const double per_degree = track->geometry()->length() / 360.0;
    EXPECT_NEAR(*p->forward_lookup(200.0) - *p->forward_lookup(199.0), 30.6 * per_degree, 3.0);
}

}  // namespace
}  // namespace kelvanor::telemetry
