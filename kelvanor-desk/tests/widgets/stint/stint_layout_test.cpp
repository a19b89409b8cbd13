// The stint widget's layout rules as tables of cases, and its per-lap chart and lap placement
// over the laps of real recordings.

#include "kelvanor-desk/widgets/stint/stint_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kelvanor-desk-model/traces/lap_cache.hpp"
#include "kelvanor-desk/widgets/stint/stint_per_lap.hpp"
#include "kelvanor-desk/widgets/stint/stint_scales.hpp"
#include "traces/real_laps_fixture.hpp"
#include "widgets/relabeled_lap.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::LapKind;
using telemetry::LapType;
// Pins down where the stint widget puts laps, ticks and values by calling its free functions with
// literal inputs, then repeats the chart and lap placement over recorded laps. The table cases
// need no fixture and share no state. The later cases draw on a fixture that loads the recordings
// before each test and renames them, so lap numbers are known while the samples stay real. There
// the expected values are computed from raw samples or from given durations, and an axis range
// goes through the same padding as in the table cases.
constexpr std::optional<std::uint64_t> none = std::nullopt;

// Unnumbered laps ahead of the first number all share the slot just below it, so none, none, 5
// gives 4, 4, 5. Those after a number count on from it, so 7, none, none gives 7, 8, 9. With no
// number at all, the slots count from 0.
TEST(StintLapSlots, NumberedLapsSitAtTheirNumbersAndTheOthersBesideThem) {
    const std::vector<std::pair<std::vector<StintSlotInput>, std::vector<std::uint64_t>>> cases = {
        {{none, 1, 2, 3, none}, {0, 1, 2, 3, 4}},
        {{none, none, 5}, {4, 4, 5}},
        {{7, none, none}, {7, 8, 9}},
        {{none, none, none}, {0, 1, 2}},
        {{}, {}},
    };
    for (const auto& [laps, slots] : cases)
        EXPECT_EQ(assign_lap_slots(laps), slots);
}

// Number ticks are the multiples of the step inside the range, so -0.5 to 12.5 at step 5 gives 0,
// 5 and 10. The range need not start on a multiple.
TEST(StintLapTicks, NumbersAtTheStepThenEveryDash) {
    const std::map<std::int64_t, std::string> dash_at_zero = {{0, stint_dash_label}};
    using Ticks = std::vector<StintTick>;
    EXPECT_EQ(build_lap_ticks({}, -0.5, 12.5, 5.0), (Ticks{{0, "0"}, {5, "5"}, {10, "10"}}));
    // The dash takes the place of the number 0 and comes after all the numbers, so the order of
    // the list is not the order along the axis.
    EXPECT_EQ(build_lap_ticks(dash_at_zero, -0.5, 12.5, 5.0),
              (Ticks{{5, "5"}, {10, "10"}, {0, stint_dash_label}}));
    EXPECT_EQ(build_lap_ticks({}, -3.0, -1.0, 2.0), (Ticks{{-2, "-2"}}));
    // Laps have whole numbers, so a step of 0.7 yields no ticks. A bound that is not a number
    // yields none either.
    EXPECT_TRUE(build_lap_ticks({}, 0.0, 10.0, 0.7).empty());
    EXPECT_TRUE(build_lap_ticks({}, NAN, 10.0, 1.0).empty());
}

// Only a regular lap shows its number. In-laps, out-laps and discontinuous laps share one label,
// so the text alone does not tell them apart.
TEST(StintLapKindLabel, NamesEveryKind) {
    EXPECT_EQ(lap_kind_label(LapType::regular(4)), "Lap 4");
    EXPECT_EQ(lap_kind_label(LapType::of(LapKind::CurrentLap)), "Live lap");
    EXPECT_EQ(lap_kind_label(LapType::of(LapKind::OptimalLap)), "Lap");
    for (const auto kind : {LapKind::InLap, LapKind::OutLap, LapKind::DiscontinuousLap})
        EXPECT_EQ(lap_kind_label(LapType::of(kind)), "Partial lap");
}

TEST(StintThinning, KeepsNeighboursAndEachColumnsExtremes) {
    const std::vector<StintPoint2> two = {{0.0, 1.0}, {10.0, 2.0}};
    // Neither point lies in 4 to 6, yet the line between them crosses it. Dropping the neighbours
    // outside the range would leave the graph blank there.
    EXPECT_EQ(thin_trace_points(two, 4.0, 6.0, 100), two) << "the range lies between two points";
    // A range whose end lies before its start gives no points, not even neighbours.
    EXPECT_TRUE(thin_trace_points(two, 6.0, 4.0, 100).empty());
    std::vector<StintPoint2> many;
    for (int i = 0; i < 100; ++i)
        many.push_back({i * 0.01, std::sin(i * 0.3)});
    // 100 points over 25 columns are four a column, which is as many as thinning may keep, so the
    // input comes back unchanged.
    EXPECT_EQ(thin_trace_points(many, 0.0, 1.0, 25), many) << "four points a column or fewer";
    // One column: its first, lowest, highest and last point.
    const std::vector<StintPoint2> column = {{0.0, 5.0}, {0.1, 9.0}, {0.2, 1.0},
                                             {0.3, 4.0}, {0.4, 3.0}, {0.5, 2.0}};
    // Of six points, (0.3, 4) and (0.4, 3) go, being neither first, last nor extreme. The rest
    // stay in order of x, so the highest, at 0.1, comes before the lowest, at 0.2.
    EXPECT_EQ(thin_trace_points(column, 0.0, 1.0, 1),
              (std::vector<StintPoint2>{{0.0, 5.0}, {0.1, 9.0}, {0.2, 1.0}, {0.5, 2.0}}));
    // The first point is also the highest, and the lowest value 5 occurs at 0.1 and again at 0.3.
    // A point with two roles is kept once and the earlier of two equal extremes wins, which leaves
    // three points.
    const std::vector<StintPoint2> first_is_extreme = {
        {0.0, 9.0}, {0.1, 5.0}, {0.2, 6.0}, {0.3, 5.0}, {0.4, 7.0}};
    EXPECT_EQ(thin_trace_points(first_is_extreme, 0.0, 1.0, 1),
              (std::vector<StintPoint2>{{0.0, 9.0}, {0.1, 5.0}, {0.4, 7.0}}));
}

// The hover takes the sample nearest the pointer, the earlier one on a tie; a sample whose value
// cannot be placed on the axis gives way to its other neighbour.
TEST(StintNearestPoint, TakesTheNearerNeighbourThatCanBePlaced) {
    const StintAxisScale linear{.min = 0.0, .max = 100.0, .logarithmic = 0};
    const StintAxisScale logarithmic{.min = 1.0, .max = 100.0, .logarithmic = 1};
    // The value at index 1 cannot be placed, so times near 1.0 test the fallback, while times from
    // 2.0 on test plain distance.
    const std::vector<traces::SeriesPoint> gap{{0.0, 10.0}, {1.0, NAN}, {2.0, 30.0}, {3.0, 40.0}};
    const std::vector<traces::SeriesPoint> from_zero{{0.0, 0.0}, {1.0, 5.0}};
    const std::vector<traces::SeriesPoint> unplaced{{0.0, NAN}, {1.0, INFINITY}};
    struct Case {
        const char* name;
        // The table holds pointers, so the series and scales it names must be declared before it
        // and outlive the loop.
        const std::vector<traces::SeriesPoint>* points;
        double t;
        const StintAxisScale* scale;
        std::optional<std::size_t> expected;
    };
    // Hides the namespace's constant of the same name: here it is an empty series, not an empty
    // slot.
    const std::vector<traces::SeriesPoint> none;
    // At 0.9 the nearer sample is index 1, which has no number, so index 0 is taken. At 1.5 the
    // tie would go to index 1, so index 2 is taken. Zero has no logarithm, so on the logarithmic
    // axis index 1 wins although 0.1 is nearer to index 0.
    const std::vector<Case> cases = {
        {"tie goes to the earlier", &gap, 2.5, &linear, 2},
        {"strictly nearer later", &gap, 2.6, &linear, 3},
        {"before the first", &gap, -1.0, &linear, 0},
        {"after the last", &gap, 5.0, &linear, 3},
        {"nearer is not a number", &gap, 0.9, &linear, 0},
        {"on a point that is not a number", &gap, 1.0, &linear, 0},
        {"tie with a point that is not a number", &gap, 1.5, &linear, 2},
        {"zero on a logarithmic axis", &from_zero, 0.1, &logarithmic, 1},
        {"neither can be placed", &unplaced, 0.5, &linear, std::nullopt},
        {"no points", &none, 0.5, &linear, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stint_nearest_point(*c.points, c.t, *c.scale), c.expected) << c.name;
}

TEST(StintAxisRange, PadsAutomaticBoundsAndRefusesUnusableOnes) {
    using application::records::plot::AxisSettings;
    const AxisSettings automatic;
    AxisSettings logarithmic;
    logarithmic.logarithmic = true;
    AxisSettings manual;
    // Both bounds must leave automatic mode, or the values set below would not be the ones tested.
    // They are in the wrong order on purpose.
    manual.min_auto = manual.max_auto = false;
    manual.min = 5.0;
    manual.max = 2.0;
    AxisSettings manual_log = manual;
    manual_log.logarithmic = true;
    manual_log.min = 0.0;
    struct Case {
        std::string name;
        AxisSettings axis;
        std::optional<StintRange> data;
        std::optional<StintRange> expected;
    };
    // Data from 0 to 100 gains 5 percent of its span at each end. Flat data has no span to take a
    // share of, so 10 becomes 9 to 11, and on a logarithmic axis one decade centred on 10, about
    // 3.16 to 31.6. Manual bounds need no data.
    const std::vector<Case> cases = {
        {"flat data", automatic, StintRange{10, 10}, StintRange{9, 11}},
        {"data", automatic, StintRange{0, 100}, StintRange{-5, 105}},
        {"flat logarithmic", logarithmic, StintRange{10, 10},
         StintRange{10 / std::sqrt(10.0), 10 * std::sqrt(10.0)}},
        {"manual out of order", manual, std::nullopt, StintRange{2, 5}},
        {"logarithmic from 0", manual_log, StintRange{1, 2}, std::nullopt},
        {"automatic without data", automatic, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto range = resolve_stint_axis_range(c.axis, c.data);
        // Stops before the bounds are read, since an empty result on one side only would leave
        // nothing to compare.
        ASSERT_EQ(range.has_value(), c.expected.has_value()) << c.name;
        if (range) {
            EXPECT_NEAR(range->first, c.expected->first, 1e-9) << c.name;
            EXPECT_NEAR(range->second, c.expected->second, 1e-9) << c.name;
        }
    }
    const StintAxisScale scale{.min = 0,
                               .max = 10,
                               .pixel_start = 100,
                               .pixel_end = 200,
                               .inverted = true,
                               .logarithmic = 0};
    EXPECT_FLOAT_EQ(scale.place(10), 100) << "the maximum is at the top";
    // A quarter of the way up from the bottom at pixel 200 is 200 - 0.25 * 100 = 175, as the
    // inverted scale runs upwards.
    EXPECT_FLOAT_EQ(scale.place(2.5), 175);
    EXPECT_TRUE(std::isnan(StintAxisScale{}.place(1.0))) << "an axis without a range";
}

// Laps of the real recordings renamed as an outing with an out-lap, laps 1 to 3 and an in-lap.
struct RealStint : ::testing::Test {
    std::vector<std::shared_ptr<const telemetry::LapView>> recorded;
    void SetUp() override {
        for (const auto& run : {traces::test::amg_laps(), traces::test::vbo_laps()})
            for (const auto& lap : run.laps)
                recorded.push_back(lap);
        // The tests index recorded laps 0 to 2 directly. With exactly four laps, the fifth of an
        // outing reuses the first recording under another kind.
        ASSERT_GE(recorded.size(), 4U);
    }
    // Lap keys run from 1 to 5 and slots from 0 to 4, so key 3 is the lap numbered 2. Tests that
    // pick a lap by key depend on this shift.
    StintLapGroup outing() const {
        const std::vector<LapType> kinds = {LapType::of(LapKind::OutLap), LapType::regular(1),
                                            LapType::regular(2), LapType::regular(3),
                                            LapType::of(LapKind::InLap)};
        StintLapGroup group;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            group.push_back({.lap_key = i + 1,
                             .lap = test::relabeled(recorded[i % recorded.size()], kinds[i])});
        return group;
    }
};

// Time-weighted mean by the trapezoid rule: the average of two neighbouring speeds, scaled by 3.6,
// times the time between them, summed and divided by the whole time. A plain average of samples
// would differ when they are unevenly spaced. The lap needs a speed and a time at each position,
// and at least two different times.
double raw_mean_speed(const telemetry::LapView& lap) {
    const auto positions = lap.all_sample_positions();
    double area = 0.0;
    for (std::size_t i = 1; i < positions.size(); ++i)
        area += (*lap.speed_at(positions.at(i)) + *lap.speed_at(positions.at(i - 1))) * 3.6 / 2.0 *
                (*lap.time_at(positions.at(i)) - *lap.time_at(positions.at(i - 1)));
    return area /
           (*lap.time_at(positions.at(positions.size() - 1)) - *lap.time_at(positions.at(0)));
}

TEST_F(RealStint, PerLapValuesArePerLapMeansAtTheirLapNumbersOnAPaddedAxis) {
    const StintLapGroup group = outing();
    // Filled for every lap of the outing before the chart is built, because the callback looks
    // keys up with at(), which throws on an unknown one.
    std::map<std::uint64_t, traces::VersionedChannelCache> caches;
    for (const StintLapRef& ref : group) {
        traces::LapCacheRequest request;
        request.lap = ref.lap;
        request.x_axis = telemetry::LapAxis::Time;
        request.collect_statistics = true;
        caches.emplace(ref.lap_key, *traces::compute_lap_cache(request));
    }
    // The chart does no aggregation itself: it asks the callback for each lap's value and places
    // what it returns.
    const auto chart =
        build_per_lap_chart({group}, {1}, [&](std::size_t, std::size_t, const StintLapRef& ref) {
            return caches.at(ref.lap_key).series.aggregate(telemetry::Aggregation::Mean);
        });
    ASSERT_EQ(chart.series.size(), 1U);
    const auto& points = chart.series[0].points;
    ASSERT_EQ(points.size(), 5U);
    // Start values beyond any real speed, so the first lap replaces both.
    double low = 1e9;
    double high = -1e9;
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, static_cast<double>(i)) << "slots 0 to 4";
        EXPECT_EQ(points[i].partial, i == 0 || i == 4) << "out- and in-lap are partial";
        const double expected = raw_mean_speed(*group[i].lap);
        EXPECT_NEAR(points[i].value, expected, 1e-9);
        low = std::min(low, expected);
        high = std::max(high, expected);
    }
    ASSERT_TRUE(chart.axis_data[0]);
    // The chart reports the bare extremes of its values. Padding is added only by
    // resolve_stint_axis_range, so means of 100 and 120 would be shown from 99.
    EXPECT_NEAR(chart.axis_data[0]->first, low, 1e-9);
    EXPECT_NEAR(chart.axis_data[0]->second, high, 1e-9);
    const auto shown = resolve_stint_axis_range({}, chart.axis_data[0]);
    EXPECT_NEAR(shown->first, low - 0.05 * (high - low), 1e-9);
    EXPECT_EQ(chart.tick_labels.at(0), stint_dash_label);
    EXPECT_EQ(chart.tick_labels.at(2), "2");
    EXPECT_EQ(chart.tick_labels.at(4), stint_dash_label);
    // A single lap has no width of its own, so it gets half a slot on either side.
    EXPECT_EQ(widen_per_lap_range({3, 3}, 400, 8), (StintRange{2.5, 3.5}));
}

TEST_F(RealStint, AMissingValueBreaksTheLineAndLeavesNoPoint) {
    const auto chart =
        build_per_lap_chart({outing()}, {1}, [](std::size_t, std::size_t, const StintLapRef& ref) {
            // Key 3 sits at index 2 and has no value. The others return their own key, which is
            // enough to tell them apart.
            return ref.lap_key == 3 ? std::nullopt : std::optional(double(ref.lap_key));
        });
    EXPECT_EQ(chart.series[0].points.size(), 4U);
    // The points drop the lap, but the line keeps an entry for it that is not a number, so laps 1
    // and 3 are not joined across the gap.
    EXPECT_TRUE(std::isnan(chart.series[0].line[2].x));
}

// The third argument of relabeled sets the lap's duration, which makes the offsets exact: the
// second lap starts at 90 and ends at 90 + 95 = 185.
TEST_F(RealStint, TraceLapsLieEndToEndPerOutingFromZero) {
    const std::vector<std::shared_ptr<const telemetry::LapView>> first = {
        test::relabeled(recorded[0], LapType::regular(1), 90.0),
        test::relabeled(recorded[1], LapType::regular(2), 95.0)};
    // A null lap stands for one that is not there. It keeps its place in the result but is marked
    // as not present.
    const std::vector<std::shared_ptr<const telemetry::LapView>> second = {
        test::relabeled(recorded[2], LapType::regular(1), 100.0), nullptr};
    const auto a = stint_lap_spans(first, telemetry::LapAxis::Time, std::nullopt);
    const auto b = stint_lap_spans(second, telemetry::LapAxis::Time, std::nullopt);
    EXPECT_EQ(a[0],
              (StintLapSpan{.present = true, .offset = 0, .scale = 1, .start = 0, .end = 90}));
    EXPECT_EQ(a[1],
              (StintLapSpan{.present = true, .offset = 90, .scale = 1, .start = 90, .end = 185}));
    EXPECT_EQ(b[0].end, 100.0);
    EXPECT_FALSE(b[1].present);
    // Outings overlay each other from zero, so the full range is the longest one, 185 against 100,
    // not their sum.
    EXPECT_EQ(stint_full_range({a, b}, false), (StintRange{0, 185}));
}

}  // namespace
}  // namespace kelvanor::desk
