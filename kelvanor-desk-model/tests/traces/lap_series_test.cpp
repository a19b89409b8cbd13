#include "kelvanor-desk-model/traces/lap_series.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "traces/series_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using test::chunk_of;
using test::Sample;

constexpr double inf = std::numeric_limits<double>::infinity();

LapSeries series_of(const std::vector<Sample>& samples, bool records = false) {
    LapSeries series;
    EXPECT_TRUE(series.append_chunk(chunk_of(samples, 0, records)));
    return series;
}

// The finite y of points [s, e), summarised the slow way.
std::optional<BlockSummary> brute_summary(const LapSeries& series, std::uint64_t s,
                                          std::uint64_t e) {
    BlockSummary out;
    for (std::uint64_t i = s; i < e; ++i)
        out.add(series.points()[i].second);
    if (out.count == 0)
        return std::nullopt;
    return out;
}

void expect_summaries_match_brute_force(const LapSeries& series) {
    const std::uint64_t n = series.points().size();
    std::mt19937 random(7);
    for (int k = 0; k < 400; ++k) {
        std::uint64_t s = random() % (n + 1);
        std::uint64_t e = random() % (n + 1);
        if (s > e)
            std::swap(s, e);
        if (k < 4)
            std::tie(s, e) = std::pair<std::uint64_t, std::uint64_t>{k * 255, n - k};
        const auto fast = series.range_summary(s, e);
        const auto slow = brute_summary(series, s, e);
        ASSERT_EQ(fast.has_value(), slow.has_value()) << s << ".." << e;
        if (!fast)
            continue;
        EXPECT_EQ(fast->min, slow->min) << s << ".." << e;
        EXPECT_EQ(fast->max, slow->max) << s << ".." << e;
        EXPECT_EQ(fast->min_positive, slow->min_positive) << s << ".." << e;
        EXPECT_EQ(fast->count, slow->count) << s << ".." << e;
        EXPECT_NEAR(fast->sum, slow->sum, 1e-6 * (1.0 + std::abs(slow->sum))) << s << ".." << e;
    }
}

TEST(LapSeries, BlockSummariesAgreeWithBruteForceAcrossAppendsAndSplices) {
    const auto samples = test::rough_samples(5000, 3);
    const SeriesChunk whole = chunk_of(samples);
    LapSeries series;
    // Appended in uneven chunks, so blocks are extended across chunk borders.
    for (std::uint64_t from = 0; from < samples.size();) {
        const std::uint64_t to = std::min<std::uint64_t>(samples.size(), from + 1 + from % 700);
        ASSERT_TRUE(series.append_chunk(test::slice_of(whole, from, to)));
        from = to;
    }
    expect_summaries_match_brute_force(series);
    ASSERT_TRUE(series.splice_from(3001, test::slice_of(whole, 3001, 4100)));
    expect_summaries_match_brute_force(series);
    ASSERT_TRUE(series.splice_from(1000, test::slice_of(whole, 1000, 1000)));
    expect_summaries_match_brute_force(series);
    EXPECT_EQ(series.blocks().size(), (series.points().size() + 255) / 256);
}

TEST(LapSeries, YRangeCoversPointsBetweenTheBounds) {
    const LapSeries series = series_of({{0, 5}, {1, -2}, {2, 7}, {3, 0}, {4, std::nan("")}});
    EXPECT_EQ(series.y_range(0.5, 2.0), (std::pair{-2.0, 7.0}));
    EXPECT_EQ(series.y_range(3.0, 4.0), (std::pair{0.0, 0.0}));
    EXPECT_EQ(series.y_range(3.5, 4.0), std::nullopt) << "only a NaN in range";
    EXPECT_EQ(series.y_range(-inf, 2.0), std::nullopt) << "bounds must be finite";
    EXPECT_EQ(series.positive_y_range(0.0, 4.0), (std::pair{5.0, 7.0}));
    const LapSeries non_positive = series_of({{0, -1}, {1, 0}});
    EXPECT_EQ(non_positive.positive_y_range(0.0, 1.0), std::nullopt);
}

TEST(LapSeries, AppendRefusesInconsistentChunksAndChangesNothing) {
    LapSeries series = series_of({{0, 1}, {1, 2}});
    SeriesChunk uneven = chunk_of({{2, 3}, {3, 4}});
    uneven.values.pop_back();
    EXPECT_FALSE(series.append_chunk(uneven));
    SeriesChunk outside = chunk_of({{2, 3}}, 2);
    outside.readouts.push_back({3, 0.0, 1.0});  // `appended` + n
    EXPECT_FALSE(series.append_chunk(outside));
    SeriesChunk before = chunk_of({{2, 3}}, 2);
    before.statistic_samples.push_back({1, 0.0, 1.0});
    EXPECT_FALSE(series.append_chunk(before));
    EXPECT_EQ(series.appended(), 2u);
    EXPECT_EQ(series.points().size(), 2u);
}

TEST(LapSeries, PointRulesSplitAtGapsAndDiscontinuitiesOnly) {
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        std::vector<PointSegment> segments;
        std::size_t points;
        bool leading_gap;
        bool trailing_break;
    };
    const Case cases[] = {
        {"gap splits", {{0, 1}, {1, {}}, {2, 3}}, {{0, 1}, {1, 2}}, 2, false, false},
        {"missing position does not split", {{0, 1}, {{}, 2}, {2, 3}}, {{0, 2}}, 2, false, false},
        {"repeated x is skipped", {{0, 1}, {0, 5}, {1, 2}}, {{0, 2}}, 2, false, false},
        {"backwards x is skipped", {{0, 1}, {2, 5}, {1, 2}}, {{0, 2}}, 2, false, false},
        {"discontinuity splits", {{0, 1}, {1, 2, 1}, {2, 3}}, {{0, 1}, {1, 3}}, 3, false, false},
        {"leading gap", {{0, {}}, {1, 2}, {2, 3}}, {{0, 2}}, 2, true, false},
        {"trailing gap", {{0, 1}, {1, 2}, {2, {}}}, {{0, 2}}, 2, false, true},
        {"no values", {{0, {}}, {1, {}}}, {}, 0, true, true},
    };
    for (const Case& c : cases) {
        const LapSeries series = series_of(c.samples);
        EXPECT_EQ(series.segments(), c.segments) << c.name;
        EXPECT_EQ(series.points().size(), c.points) << c.name;
        EXPECT_EQ(series.leading_gap(), c.leading_gap) << c.name;
        EXPECT_EQ(series.trailing_break(), c.trailing_break) << c.name;
        EXPECT_EQ(series.appended(), c.samples.size()) << c.name;
    }
    // A gap marker at the end of one chunk splits the line at the start of the next.
    LapSeries series = series_of({{0, 1}, {1, {}}});
    ASSERT_TRUE(series.append_chunk(chunk_of({{2, 3}, {3, 4}}, 2)));
    EXPECT_EQ(series.segments(), (std::vector<PointSegment>{{0, 1}, {1, 3}}));
    EXPECT_EQ(series.gap_markers(), (std::vector<std::uint8_t>{0, 1, 0, 0}));
}

TEST(LapSeries, ValueAtInterpolatesInsideSegmentsOnly) {
    const LapSeries series = series_of({{0, 0}, {2, 4}, {3, {}}, {4, 10}, {6, 14}});
    const LapSeries leading = series_of({{0, {}}, {1, 3}, {2, 5}, {3, {}}});
    struct Case {
        const LapSeries* series;
        double x;
        std::optional<double> value;
    };
    const Case cases[] = {
        {&series, 1.0, 2.0},           {&series, 2.0, 4.0},
        {&series, 3.0, std::nullopt},  {&series, 3.9, std::nullopt},
        {&series, 5.0, 12.0},          {&series, -1.0, 0.0},
        {&series, 7.0, 14.0},          {&series, std::nan(""), std::nullopt},
        {&leading, 0.5, std::nullopt}, {&leading, 9.0, std::nullopt},
        {&leading, 1.5, 4.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.series->value_at(c.x), c.value) << c.x;
}

// A search begun from the last point found gives what a search of the whole lap gives, wherever
// the hint was left: the cursor creeping forward or back, jumping across the lap or beyond its
// ends, landing on points and in gaps, and hints from a longer series or past the end.
TEST(LapSeries, ValueAtFromAHintIsTheValueAtFromTheWholeLap) {
    std::vector<test::Sample> samples;
    for (int i = 0; i < 400; ++i)
        samples.push_back({i * 0.5, i % 37 == 5 ? std::optional<double>() : std::sin(i * 0.1)});
    const LapSeries series = series_of(samples);
    const LapSeries single = series_of({{3, 7}});
    std::vector<double> xs;
    for (double x = -2.0; x < 205.0; x += 0.37)
        xs.push_back(x);
    for (double x = 205.0; x > -2.0; x -= 0.61)
        xs.push_back(x);
    for (double x : {150.0, 3.0, 199.5, 0.0, 77.25, 77.25, -100.0, 1e9, 2.5, std::nan("")})
        xs.push_back(x);
    for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{399}, std::uint64_t{5000}}) {
        std::uint64_t hint = start;
        for (double x : xs)
            ASSERT_EQ(series.value_at(x, hint), series.value_at(x)) << x << " from " << start;
        for (double x : {-1.0, 3.0, 4.0})
            EXPECT_EQ(single.value_at(x, hint), single.value_at(x)) << x << " after the long one";
    }
}

TEST(LapSeries, RawValueAtReadsTheLapsOwnPositions) {
    const LapSeries series = series_of({{10, 1}, {20, 3}, {30, {}}, {40, 7}});
    const PositionColumn regular{.start = 5.0, .count = 4, .list = {}};
    EXPECT_EQ(series.raw_value_at(6.0, regular), 3.0);
    EXPECT_EQ(series.raw_value_at(5.5, regular), 2.0);
    EXPECT_EQ(series.raw_value_at(7.5, regular), std::nullopt);
    EXPECT_EQ(series.raw_value_at(4.0, regular), std::nullopt);
    const PositionColumn listed{.list = {0.0, 1.0, 4.0, 5.0}};
    EXPECT_EQ(series.raw_value_at(0.25, listed), 1.5);
}

TEST(LapSeries, BlocksHold256PointsEach) {
    std::vector<Sample> samples;
    for (int i = 0; i < 257; ++i)
        samples.push_back({double(i), double(i)});
    const LapSeries series = series_of(samples);
    ASSERT_EQ(series.blocks().size(), 2u);
    EXPECT_EQ(series.blocks()[1].start, 256u);
    EXPECT_EQ(series.blocks()[1].count, 1u);
}

TEST(LapSeries, AggregatesFollowTheStatisticRecords) {
    const LapSeries one = series_of({{3, 7}}, true);
    EXPECT_EQ(one.aggregate(Aggregation::Mean), 7.0);
    EXPECT_EQ(one.aggregate(Aggregation::Integral), 0.0);
    EXPECT_EQ(one.aggregate(Aggregation::Current), std::nullopt);
    const LapSeries four = series_of({{0, 1}, {1, 2}, {2, 3}, {3, 4}}, true);
    EXPECT_EQ(four.aggregate(Aggregation::Median), 2.5);
    EXPECT_EQ(four.aggregate(Aggregation::First), 1.0);
    EXPECT_EQ(four.aggregate(Aggregation::Last), 4.0);
    EXPECT_EQ(four.aggregate(Aggregation::Change), 3.0);
    EXPECT_EQ(four.aggregate(Aggregation::Integral), 7.5);
    EXPECT_EQ(four.aggregate(Aggregation::Mean), 2.5);
    EXPECT_EQ(four.aggregate(Aggregation::Min), 1.0);
    EXPECT_EQ(four.aggregate(Aggregation::Max), 4.0);
    // A skipped record breaks the trapezoid: 0..1 and 2..3 only.
    const LapSeries broken = series_of({{0, 1}, {1, 1}, {1.5, {}}, {2, 3}, {3, 3}}, true);
    EXPECT_EQ(broken.aggregate(Aggregation::Integral), 4.0);
    const LapSeries without = series_of({{0, 1}, {1, 2}});
    EXPECT_EQ(without.aggregate(Aggregation::Mean), std::nullopt);
}

// Equal values, where NaN equals NaN.
bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
bool same(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}
bool same_points(const std::vector<SeriesPoint>& a, const std::vector<SeriesPoint>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
        return same(p.first, q.first) && same(p.second, q.second);
    });
}
bool same_records(const std::vector<ReadoutValue>& a, const std::vector<ReadoutValue>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
        return same(p.x, q.x) && same(p.value, q.value);
    });
}
bool same_blocks(const std::vector<BlockSummary>& a, const std::vector<BlockSummary>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
        return p.start == q.start && p.end == q.end && p.count == q.count && p.min == q.min &&
               p.max == q.max && p.min_positive == q.min_positive &&
               std::abs(p.sum - q.sum) <= 1e-9 * (1 + std::abs(q.sum));
    });
}

// Everything a reader can see of a series.
void expect_same_series(const LapSeries& a, const LapSeries& b) {
    EXPECT_TRUE(same_points(a.points(), b.points()));
    EXPECT_EQ(a.point_samples(), b.point_samples());
    EXPECT_EQ(a.segments(), b.segments());
    EXPECT_EQ(a.gap_markers(), b.gap_markers());
    EXPECT_EQ(a.appended(), b.appended());
    EXPECT_EQ(a.leading_gap(), b.leading_gap());
    EXPECT_EQ(a.trailing_break(), b.trailing_break());
    EXPECT_TRUE(same_blocks(a.blocks(), b.blocks()));
    EXPECT_TRUE(same_records(a.readouts(), b.readouts()));
    EXPECT_EQ(a.finite_readouts(), b.finite_readouts());
    EXPECT_EQ(a.readout_gaps(), b.readout_gaps());
    EXPECT_TRUE(same_records(*a.statistic_samples_snapshot(), *b.statistic_samples_snapshot()));
    for (std::uint8_t k = 0; k < 9; ++k) {
        const auto kind = static_cast<Aggregation>(k);
        const auto x = a.aggregate(kind);
        const auto y = b.aggregate(kind);
        ASSERT_EQ(x.has_value(), y.has_value()) << int(k);
        if (x) {
            EXPECT_NEAR(*x, *y, 1e-9 * (1 + std::abs(*y))) << int(k);
        }
    }
}

TEST(LapSeries, AppendsAndSplicesEqualOneWholeAppend) {
    const auto samples = test::rough_samples(3000, 11);
    const SeriesChunk whole = chunk_of(samples, 0, true);
    LapSeries full;
    ASSERT_TRUE(full.append_chunk(whole));

    LapSeries live;
    for (std::uint64_t from = 0; from < 2000; from += 60) {
        ASSERT_TRUE(live.append_chunk(
            test::slice_of(whole, from, std::min<std::uint64_t>(from + 60, 2000))));
    }
    // The live tail is rewritten: samples from 1500 on come again, with the rest of the lap.
    auto tail = live.splice_from(1500, test::slice_of(whole, 1500, 3000));
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->removed_points.size() > 0, true);
    expect_same_series(live, full);
}

TEST(LapSeries, SpliceBoundaries) {
    LapSeries series = series_of({{0, 1}, {1, 2}}, true);
    EXPECT_FALSE(series.splice_from(3, chunk_of({}, 3)));
    auto at_end = series.splice_from(2, chunk_of({{2, 3}}, 2, true));
    ASSERT_TRUE(at_end);
    EXPECT_TRUE(at_end->removed_points.empty());
    EXPECT_EQ(at_end->appended_points, (std::vector<SeriesPoint>{{2, 3}}));
    EXPECT_EQ(at_end->last_kept_statistic, (SeriesPoint{1, 2}));
    auto to_start = series.splice_from(0, chunk_of({}, 0));
    ASSERT_TRUE(to_start);
    EXPECT_EQ(to_start->removed_points.size(), 3u);
    EXPECT_EQ(series.appended(), 0u);
    EXPECT_EQ(series.aggregate(Aggregation::First), std::nullopt);
    EXPECT_TRUE(series.segments().empty());
}

TEST(LapSeries, SnapshotsStayUnchangedAfterLaterAppends) {
    LapSeries series = series_of({{0, 1}, {1, 2}}, true);
    const auto points = series.points_snapshot();
    const auto readouts = series.readouts_snapshot();
    const auto sampled = series.sampled_readouts(100);
    EXPECT_EQ(points, series.points_snapshot()) << "shared until the next change";
    EXPECT_EQ(readouts, series.readouts_snapshot()) << "shared until the next change";
    ASSERT_TRUE(series.append_chunk(chunk_of({{2, 3}}, 2, true)));
    EXPECT_EQ(points->size(), 2u);
    EXPECT_EQ(series.points_snapshot()->size(), 3u);
    EXPECT_EQ(readouts->size(), 2u);
    EXPECT_EQ(series.readouts_snapshot()->size(), 3u);
    EXPECT_EQ(sampled->size(), 2u) << "a list handed out is not extended in place";
    EXPECT_EQ(series.sampled_readouts(100)->size(), 3u);
}

// Readouts: 0 finite; 1 NaN; 2 finite; 3 a gap; 4 no position (absent, not a gap); 5 a gap;
// 6 NaN; 7 a gap; 8 finite.
const std::vector<Sample> kReadoutSamples = {{0, 1},  {1, std::nan("")}, {2, 2},  {3, {}}, {{}, {}},
                                             {5, {}}, {6, std::nan("")}, {7, {}}, {8, 8}};

std::vector<double> xs_of(const ReadoutsSnapshot& list) {
    std::vector<double> xs;
    for (const ReadoutValue& r : *list)
        xs.push_back(r.x);
    return xs;
}
std::vector<std::optional<double>> values_of(const ReadoutsSnapshot& list) {
    std::vector<std::optional<double>> values;
    for (const ReadoutValue& r : *list)
        values.push_back(r.value);
    return values;
}

TEST(LapSeries, ReadoutIndexesFollowAppendsAndSplices) {
    LapSeries series = series_of(kReadoutSamples, true);
    EXPECT_EQ(series.finite_readouts(), (std::vector<std::uint64_t>{0, 2, 8}));
    EXPECT_EQ(series.readout_gaps(), (std::vector<std::uint64_t>{3, 5, 7}));
    ASSERT_TRUE(series.append_chunk(chunk_of({{9, {}}, {10, 10}, {11, inf}}, 9, true)));
    EXPECT_EQ(series.finite_readouts(), (std::vector<std::uint64_t>{0, 2, 8, 10}));
    EXPECT_EQ(series.readout_gaps(), (std::vector<std::uint64_t>{3, 5, 7, 9}));
    // The tail from readout 5 on is replaced: what the old tail had is gone from both.
    ASSERT_TRUE(series.splice_from(5, chunk_of({{5, 5}, {6, {}}}, 5, true)));
    EXPECT_EQ(series.finite_readouts(), (std::vector<std::uint64_t>{0, 2, 5}));
    EXPECT_EQ(series.readout_gaps(), (std::vector<std::uint64_t>{3, 6}));
    // Records without readouts keep the indexes as they are.
    ASSERT_TRUE(series.append_chunk(chunk_of({{7, {}}}, 7)));
    EXPECT_EQ(series.readout_gaps(), (std::vector<std::uint64_t>{3, 6}));
}

TEST(LapSeries, SampledReadoutsTakeAPowerOfTwoStrideWithinTheBudget) {
    const LapSeries series = series_of(kReadoutSamples, true);
    using V = std::vector<std::optional<double>>;
    const auto none = std::nullopt;
    struct Case {
        std::uint64_t budget;
        std::vector<double> xs;
        V values;
    };
    const Case cases[] = {
        // At or above the count every readout comes; a gap after the last finite value clears
        // what follows, a NaN or a missing position alone does not.
        {9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, V{1, 1, 2, none, none, none, none, none, 8}},
        {100, {0, 1, 2, 3, 4, 5, 6, 7, 8}, V{1, 1, 2, none, none, none, none, none, 8}},
        // Below it: stride 2, and 4 is two readouts past the last finite value with a gap between.
        {8, {0, 2, 4, 6, 8}, V{1, 2, none, none, 8}},
        {5, {0, 2, 4, 6, 8}, V{1, 2, none, none, 8}},
        // Stride 4 (from a quotient of 3 too): the value is held across a gap less than a stride
        // back.
        {4, {0, 4, 8}, V{1, 2, 8}},
        {3, {0, 4, 8}, V{1, 2, 8}},
        {2, {0, 8}, V{1, 8}},
        {0, {0, 8}, V{1, 8}},
    };
    for (const Case& c : cases) {
        const auto sampled = series.sampled_readouts(c.budget);
        EXPECT_EQ(xs_of(sampled), c.xs) << c.budget;
        EXPECT_EQ(values_of(sampled), c.values) << c.budget;
    }
    // The last readout comes even off the stride's grid.
    const LapSeries ten = series_of(
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}, true);
    EXPECT_EQ(xs_of(ten.sampled_readouts(4)), (std::vector<double>{0, 4, 8, 9}));
    EXPECT_TRUE(LapSeries().sampled_readouts(10)->empty());
}

TEST(LapSeries, SampledReadoutsAreReusedForTheSameStride) {
    LapSeries series = series_of(kReadoutSamples, true);
    const auto five = series.sampled_readouts(5);
    EXPECT_EQ(series.sampled_readouts(5), five);
    EXPECT_EQ(series.sampled_readouts(6), five) << "budget 6 asks for the same stride, 2";
    EXPECT_NE(series.sampled_readouts(3), five);
    EXPECT_EQ(xs_of(five), (std::vector<double>{0, 2, 4, 6, 8})) << "unchanged by the others";
}

// The readout indexes and samples of `a` equal those of `b`, for a few budgets (16 first, so
// that a list `a` sampled at that budget before is extended, not built again).
void expect_same_readouts(const LapSeries& a, const LapSeries& b) {
    EXPECT_TRUE(same_records(a.readouts(), b.readouts()));
    EXPECT_EQ(a.finite_readouts(), b.finite_readouts());
    EXPECT_EQ(a.readout_gaps(), b.readout_gaps());
    for (const std::uint64_t budget : {16, 64, 5000})
        EXPECT_TRUE(same_records(*a.sampled_readouts(budget), *b.sampled_readouts(budget)))
            << budget;
}

// A live lap samples its readouts after every frame, so its list is extended and cut back
// rather than built at once; after a splice that rewrites the tail with other values and gaps
// they equal those of the lap built from its final samples in one go.
TEST(LapSeries, SampledReadoutsOfALiveLapEqualThoseOfTheFinalLap) {
    const auto samples = test::rough_samples(3000, 5);
    LapSeries live;
    const SeriesChunk first = chunk_of(samples, 0, true);
    for (std::uint64_t from = 0; from < 2000; from += 60) {
        ASSERT_TRUE(live.append_chunk(
            test::slice_of(first, from, std::min<std::uint64_t>(from + 60, 2000))));
        live.sampled_readouts(16);  // stride 256 at the end, as after the splice
    }
    std::vector<Sample> replaced = samples;
    for (std::size_t i = 1500; i < replaced.size(); ++i) {
        if (replaced[i].y)
            replaced[i].y = -*replaced[i].y;
        if (i % 7 == 0)
            replaced[i].y.reset();
    }
    const SeriesChunk final_chunk = chunk_of(replaced, 0, true);
    ASSERT_TRUE(live.splice_from(1500, test::slice_of(final_chunk, 1500, 3000)));
    LapSeries whole;
    ASSERT_TRUE(whole.append_chunk(final_chunk));
    expect_same_readouts(live, whole);
}

}  // namespace
}  // namespace kelvanor::desk::traces
