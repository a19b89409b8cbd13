/*
 * Checks the path from a selection of laps to the coloured sectors of a comparison between two
 * sides, where a side is one lap, one outing or all of them. comparison_lap picks the lap,
 * best_sector_comparison derives both sides and their best times from it, and the colour and
 * tooltip functions read that result. Many tests start from two_outings, which selects nothing, so
 * they set the selection, reference and highlight themselves. The listed-lap, swap and outline
 * functions are checked apart from that path, on plain ids and points.
 */
#include "kelvanor-desk/widgets/track_map/best_sector_comparison.hpp"
#include "kelvanor-desk/widgets/track_map/sector_outline_segments.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk::widgets {
namespace {

using Kind = BestSectorSide::Kind;
using Edit = SelectionEdit::Kind;
using Times = std::vector<std::optional<double>>;

constexpr double inf = std::numeric_limits<double>::infinity();

// The label is built from the id, and the title and tooltip tests expect exactly that text. An
// empty outing makes a lap that belongs to none, as the optimal lap does.
SectorLap lap(std::uint64_t id, std::optional<std::uint64_t> outing, Times times) {
    return {.id = id,
            .outing = outing,
            .label = "Lap " + std::to_string(id),
            .colour = {},
            .sector_times = std::move(times)};
}

// Outing 100 with laps 1 and 2, outing 200 with lap 3.
BestSectorInputs two_outings() {
    BestSectorInputs inputs;
    // The best times differ by side: Morning has 30.0 from lap 1 and 39.0 from lap 2, while all
    // outings together have 29.5 from lap 3 and 39.0 from lap 2. Changing a time here shifts the
    // expectations of several tests.
    inputs.outings = {{.id = 100,
                       .name = "Morning",
                       .laps = {lap(1, 100, {30.0, 40.0}), lap(2, 100, {31.0, 39.0})}},
                      {.id = 200, .name = "Evening", .laps = {lap(3, 200, {29.5, 41.0})}}};
    inputs.sector_count = 2;
    return inputs;
}

TEST(BestSectorComparison, ComparisonLapPrefersTheHighlightedLapThenTheFirstOtherThanTheReference) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> selected;
        std::optional<std::uint64_t> reference, highlighted;
        std::optional<std::uint64_t> expected;
    };
    // Columns are selected, reference, highlighted, expected. The order of the selection counts:
    // {2, 1} without reference or highlight gives 2, not the lowest id. The reference itself is
    // still returned when nothing else is selected.
    const Case cases[] = {
        {"highlighted, not the reference", {1, 2, 3}, 1, 3, 3},
        {"highlighted is the reference", {1, 2, 3}, 1, 1, 2},
        {"only the reference is selected", {1}, 1, 1, 1},
        {"no reference: the highlighted lap", {1, 2}, std::nullopt, 2, 2},
        {"no reference, no highlight: the first", {2, 1}, std::nullopt, std::nullopt, 2},
        {"nothing selected", {}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        BestSectorInputs inputs;
        for (const std::uint64_t id : c.selected)
            inputs.selected.push_back(lap(id, 100, {}));
        inputs.reference = c.reference;
        inputs.highlighted = c.highlighted;
        const auto chosen = comparison_lap(inputs);
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.expected) << c.name;
    }
}

TEST(BestSectorComparison, SidesFollowTheReferenceAndTheNumberOfOutings) {
    constexpr std::uint64_t optimal = 9;  // the global optimal lap: no outing
    struct Case {
        const char* name;
        bool one_outing;
        std::optional<std::uint64_t> reference;
        std::uint64_t comparison;
        BestSectorSide a, b;
    };
    // With one outing, the comparison lap stands for itself on side A. With two, its outing takes
    // side A, and side B is the reference's outing if that is a different one, otherwise all. A
    // lap without an outing cannot name one, so with two outings it turns side A into all; with
    // one outing it stays a lap, but side B becomes all.
    const Case cases[] = {
        {"no reference, one outing", true, std::nullopt, 1, {Kind::lap, 1}, {Kind::outing, 100}},
        {"no reference, one outing, optimal lap",
         true,
         std::nullopt,
         optimal,
         {Kind::lap, optimal},
         {Kind::all, 0}},
        {"no reference, two outings", false, std::nullopt, 1, {Kind::outing, 100}, {Kind::all, 0}},
        {"no reference, two outings, optimal lap",
         false,
         std::nullopt,
         optimal,
         {Kind::all, 0},
         {Kind::all, 0}},
        {"optimal reference, lap of an outing",
         false,
         optimal,
         1,
         {Kind::outing, 100},
         {Kind::all, 0}},
        {"reference of another outing", false, 3, 1, {Kind::outing, 100}, {Kind::outing, 200}},
        {"optimal lap against a reference's outing",
         false,
         3,
         optimal,
         {Kind::all, 0},
         {Kind::outing, 200}},
        {"same outing as the reference, two outings",
         false,
         2,
         1,
         {Kind::outing, 100},
         {Kind::all, 0}},
        {"same outing as the reference, one outing",
         true,
         2,
         1,
         {Kind::lap, 1},
         {Kind::outing, 100}},
    };
    for (const Case& c : cases) {
        BestSectorInputs inputs = two_outings();
        // Dropping Evening is the only difference between some pairs of cases, such as the last
        // two, so the number of outings alone must change their sides.
        if (c.one_outing)
            inputs.outings.pop_back();
        inputs.selected = {lap(c.comparison,
                               c.comparison == optimal ? std::nullopt : std::optional(100ULL),
                               {30.0, 40.0})};
        // The reference joins the selection with its own outing: none for lap 9, 200 for lap 3,
        // 100 for the rest. The guard keeps a lap from being listed twice if a case uses one lap
        // for both roles.
        if (c.reference && *c.reference != c.comparison)
            inputs.selected.push_back(lap(*c.reference,
                                          *c.reference == optimal ? std::nullopt
                                          : *c.reference == 3     ? std::optional(200ULL)
                                                                  : std::optional(100ULL),
                                          {}));
        inputs.reference = c.reference;
        // A highlighted lap that is not the reference wins in comparison_lap, so this fixes which
        // lap the case compares.
        inputs.highlighted = c.comparison;
        const auto comparison = best_sector_comparison(inputs);
        ASSERT_TRUE(comparison) << c.name;
        EXPECT_EQ(comparison->side_a, c.a) << c.name;
        EXPECT_EQ(comparison->side_b, c.b) << c.name;
    }
}

TEST(BestSectorComparison, OneOutingComparesTheLapWithTheOutingsBest) {
    BestSectorInputs inputs = two_outings();
    inputs.outings.pop_back();
    // Both laps are selected, with lap 1 as the reference, so the highlighted lap 2 is the one
    // compared.
    inputs.selected = {inputs.outings[0].laps[0], inputs.outings[0].laps[1]};
    inputs.reference = 1;
    inputs.highlighted = 2;
    const auto comparison = best_sector_comparison(inputs);
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->title, "Lap 2 against best of Morning");
    ASSERT_EQ(comparison->sectors.size(), 2U);
    // Lap 2 against the best of laps 1 and 2, sector by sector.
    EXPECT_EQ(comparison->sectors[0].first.time, 31.0);
    EXPECT_EQ(comparison->sectors[0].second.time, 30.0);
    EXPECT_EQ(comparison->sectors[0].second.lap->id, 1U);
    // Lap 2 holds the outing's best here itself, so it stands on both sides of this sector.
    EXPECT_EQ(comparison->sectors[1].second.time, 39.0);
    EXPECT_EQ(comparison->sectors[1].second.lap->id, 2U);
}

TEST(BestSectorComparison, NoComparisonWithoutSectorsOrALap) {
    BestSectorInputs inputs = two_outings();
    EXPECT_FALSE(best_sector_comparison(inputs)) << "no lap selected";
    // With a usable lap selected, the missing sectors are the only reason left for an empty
    // result.
    inputs.selected = {inputs.outings[0].laps[0]};
    inputs.sector_count = 0;
    EXPECT_FALSE(best_sector_comparison(inputs)) << "no sectors";
}

TEST(BestSectorComparison, AllAgainstAllWhenTheOptimalLapHasNoOuting) {
    BestSectorInputs inputs = two_outings();
    // Lap 9 is faster than the laps of both outings, with 29.0 against 29.5 and 38.0 against 39.0.
    // If its own times were used on one side only, the sectors would differ and take a colour
    // other than support.
    inputs.selected = {lap(9, std::nullopt, {29.0, 38.0})};
    const auto comparison = best_sector_comparison(inputs);
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->title, "All against all");
    const SectorColours colours{.support = kui::hsla(0.5F, 0.1F, 0.5F, 1.0F),
                                .success = kui::hsla(0.33F, 0.8F, 0.4F, 1.0F),
                                .danger = kui::hsla(0.0F, 0.8F, 0.5F, 1.0F)};
    for (const auto& sector : comparison->sectors)
        EXPECT_EQ(sector_comparison_color(sector_times_of(sector), colours), colours.support);
}

// The title's first character is upper-cased whatever its script; one that has no capital stays.
TEST(BestSectorComparison, TheTitleStartsWithTheCapitalOfItsFirstCharacter) {
    struct Case {
        std::string outing, title;
    };
    // The first letters of the second and third names take two bytes each in UTF-8, so a capital
    // made from a single byte would not match. The rest of the name must stay as it is. No
    // reference is set and there are two outings, hence "against all" in each title.
    const Case cases[] = {
        {"morning", "Morning against all"},
        {"\u00e9lan", "\u00c9lan against all"},
        {"\u03b4\u03c1\u03cc\u03bc\u03bf\u03c2",
         "\u0394\u03c1\u03cc\u03bc\u03bf\u03c2 against all"},
        {"9 am", "9 am against all"},
    };
    for (const Case& c : cases) {
        BestSectorInputs inputs = two_outings();
        inputs.outings[0].name = c.outing;
        inputs.selected = {inputs.outings[0].laps[0]};
        const auto comparison = best_sector_comparison(inputs);
        ASSERT_TRUE(comparison);
        EXPECT_EQ(comparison->title, c.title) << c.outing;
    }
}

TEST(BestSectorComparison, SideBestsTakeTheFirstOfEqualTimesAndSkipUnusableOnes) {
    BestSectorInputs inputs;
    // Read the times by column: sector 0 has 30.0 twice, sector 1 has 40.0 twice, sector 2 has
    // nothing usable, and sector 3 has 12.0 next to an infinite and an absent time.
    inputs.outings = {{.id = 100,
                       .name = "x",
                       .laps = {lap(1, 100, {std::nullopt, 40.0, 0.0, inf}),
                                lap(2, 100, {30.0, 40.0, -1.0, std::nullopt}),
                                lap(3, 100, {30.0, 41.0, std::nan(""), 12.0})}}};
    // The result has one entry for each sector asked for, also where no lap has a usable time.
    // That keeps the index equal to the sector, and an unknown outing still gives entries, only
    // without a lap.
    const auto bests = side_sector_bests({Kind::outing, 100}, 4, inputs);
    ASSERT_EQ(bests.size(), 4U);
    EXPECT_EQ(bests[0].lap->id, 2U) << "equal times: the earlier lap keeps the sector";
    EXPECT_EQ(bests[1].lap->id, 1U);
    EXPECT_FALSE(bests[2].lap) << "zero, negative and NaN times do not count";
    EXPECT_EQ(bests[3].lap->id, 3U);
    EXPECT_EQ(bests[3].time, 12.0);
    EXPECT_FALSE(side_sector_bests({Kind::outing, 999}, 4, inputs)[0].lap) << "unknown outing";
}

TEST(BestSectorComparison, OutingLabelsAreCutAfterSixteenCharacters) {
    struct Case {
        std::string name, label;
    };
    // Sixteen characters fit whole. A longer name keeps its first 15 and gets the ellipsis as the
    // sixteenth: "Seventeen chars!!" has 17 and loses both exclamation marks. The accented name
    // shows that characters are counted, not bytes, and that a space before the cut stays. A name
    // of spaces alone counts as unnamed.
    const Case cases[] = {
        {"Sixteen chars ok", "Sixteen chars ok"},
        {"Seventeen chars!!", "Seventeen chars\u2026"},
        {"\u00c9t\u00e9 \u00e0 la piste nord", "\u00c9t\u00e9 \u00e0 la piste \u2026"},
        {"   ", "Unnamed outing"},
        {"", "Unnamed outing"},
    };
    for (const Case& c : cases) {
        BestSectorInputs inputs;
        inputs.outings = {{.id = 7, .name = c.name, .laps = {}}};
        EXPECT_EQ(best_sector_side_label({Kind::outing, 7}, inputs), c.label) << c.name;
    }
    // The side for all needs no outing to look up, so empty inputs are enough.
    EXPECT_EQ(best_sector_side_label({Kind::all, 0}, {}), "all");
}

TEST(BestSectorComparison, SectorColoursMixTowardsTheTargetByTheRelativeDifference) {
    // Pure grey, green and red make the share of the mix readable from the channels: 35 percent
    // from grey to green gives red 0.5 * 0.65 = 0.325 and green 0.5 + 0.5 * 0.35 = 0.675.
    const SectorColours colours{.support = kui::hsla(0.0F, 0.0F, 0.5F, 1.0F),
                                .success = kui::hsla(1.0F / 3.0F, 1.0F, 0.5F, 1.0F),
                                .danger = kui::hsla(0.0F, 1.0F, 0.5F, 1.0F)};
    const auto green_of = [](kui::Hsla c) { return kui::to_rgba(c).g; };
    const auto red_of = [](kui::Hsla c) { return kui::to_rgba(c).r; };
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> times;
        float red, green;  // of the mixed colour; grey support is 0.5 in both
    };
    // Side A comes first, and a smaller A moves towards success. A difference of 1 ms already
    // mixes in 35 percent so that it can be seen, and 0.6 s on 30 s, which is 2 percent, reaches
    // the full colour. 30.0004 against 30.0 is less than a millisecond apart and stays grey, as do
    // pairs with a zero or infinite time.
    const Case cases[] = {
        {"1 ms faster on 30 s: 35 percent", std::pair{29.999, 30.0}, 0.325F, 0.675F},
        {"600 ms faster on 30 s: full", std::pair{29.4, 30.0}, 0.0F, 1.0F},
        {"600 ms slower on 30 s: full danger", std::pair{30.6, 30.0}, 1.0F, 0.0F},
        {"equal to the millisecond", std::pair{30.0004, 30.0}, 0.5F, 0.5F},
        {"no pair", std::nullopt, 0.5F, 0.5F},
        {"side B zero", std::pair{30.0, 0.0}, 0.5F, 0.5F},
        {"side A infinite", std::pair{inf, 30.0}, 0.5F, 0.5F},
    };
    for (const Case& c : cases) {
        const kui::Hsla colour = sector_comparison_color(c.times, colours);
        EXPECT_NEAR(red_of(colour), c.red, 1e-3) << c.name;
        EXPECT_NEAR(green_of(colour), c.green, 1e-3) << c.name;
        EXPECT_EQ(colour.a, 1.0F) << c.name;
    }
    // The delta colour is not mixed: the same 1 ms that gave 35 percent above gives the full
    // success colour here.
    EXPECT_EQ(sector_delta_color(std::pair{29.999, 30.0}, colours), colours.success);
    EXPECT_EQ(sector_delta_color(std::pair{31.0, 30.0}, colours), colours.danger);
    EXPECT_EQ(sector_delta_color(std::nullopt, colours), colours.support);
}

TEST(BestSectorComparison, TooltipNeedsALapAndUsableTimesOnBothSides) {
    BestSectorInputs inputs = two_outings();
    inputs.sector_names = {"", "Hairpin"};
    inputs.selected = {inputs.outings[0].laps[1]};
    const auto comparison = best_sector_comparison(inputs);  // lap 2's outing against all
    ASSERT_TRUE(comparison);
    // Sector indexes start at 0 while the labels start at S1, so index 1 reads "S2". Lap 2 has the
    // best 39.0 in its outing and overall, so both labels name it.
    const auto second = sector_tooltip_content(1, *comparison, inputs);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->sector_label, "S2");
    EXPECT_EQ(second->sector_name, "Hairpin");
    EXPECT_EQ(second->lap_a_label, "Lap 2");
    EXPECT_EQ(second->lap_b_label, "Lap 2");
    EXPECT_EQ(second->time_a, 39.0);
    // An empty name does not suppress the tooltip. Side B is lap 3, whose 29.5 beats the 30.0 of
    // Morning.
    const auto first = sector_tooltip_content(0, *comparison, inputs);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sector_name, "");
    EXPECT_EQ(first->lap_b_label, "Lap 3");
    EXPECT_FALSE(sector_tooltip_content(2, *comparison, inputs)) << "outside the comparison";
    // Only the lap is removed from the copy and its time stays, so the missing lap alone must be
    // enough to give no tooltip.
    BestSectorComparison missing = *comparison;
    missing.sectors[0].second.lap.reset();
    EXPECT_FALSE(sector_tooltip_content(0, missing, inputs)) << "side B without a lap";
}

TEST(BestSectorComparison, ListedLapStandsForTheReference) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> comparison, reference;
        std::vector<std::uint64_t> listed;
        std::optional<std::uint64_t> expected;
    };
    // Columns are comparison, reference, listed, expected. A reference counts only if it is in the
    // list: 9 is not in {1, 3}, 1 is the comparison, so 3 is taken. The comparison is not offered
    // as its own counterpart, which leaves {1} without an answer.
    const Case cases[] = {
        {"reference listed", 1, 2, {1, 2, 3}, 2},
        {"reference not listed: first other than the comparison", 1, 9, {1, 3}, 3},
        {"every listed lap is the comparison", 1, std::nullopt, {1}, std::nullopt},
        {"no comparison: the first", std::nullopt, std::nullopt, {4, 5}, 4},
        {"empty list", 1, 2, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pick_listed_lap(c.comparison, c.reference, c.listed), c.expected) << c.name;
}

TEST(BestSectorComparison, SwapPutsBothLapsInWithBAsTheReferenceAndAHighlighted) {
    struct Case {
        const char* name;
        std::uint64_t a, b;
        std::vector<std::uint64_t> listed;
        std::optional<std::uint64_t> comparison, reference;
        std::vector<SelectionEdit> edits;
    };
    // In a replace edit the second number is the lap that gives up its place; the other edits
    // leave it 0. A takes the place of the comparison and B that of the reference, unless they are
    // already listed. If A is itself the reference, replacing it by B would drop A again, so B is
    // added. The edits are compared in order, with the reference and highlight set last, once both
    // laps are in the list.
    const Case cases[] = {
        {"both take their places",
         5,
         6,
         {1, 2},
         1,
         2,
         {{Edit::replace, 5, 1},
          {Edit::replace, 6, 2},
          {Edit::set_reference, 6, 0},
          {Edit::set_highlighted, 5, 0}}},
        {"one lap listed: B is added",
         5,
         6,
         {5},
         5,
         std::nullopt,
         {{Edit::add, 6, 0}, {Edit::set_reference, 6, 0}, {Edit::set_highlighted, 5, 0}}},
        {"A is the listed reference: it is not replaced by B",
         2,
         6,
         {1, 2},
         1,
         2,
         {{Edit::add, 6, 0}, {Edit::set_reference, 6, 0}, {Edit::set_highlighted, 2, 0}}},
        {"both already listed",
         1,
         2,
         {1, 2},
         1,
         2,
         {{Edit::set_reference, 2, 0}, {Edit::set_highlighted, 1, 0}}},
        {"the same lap on both sides",
         3,
         3,
         {1, 2},
         1,
         2,
         {{Edit::replace, 3, 1}, {Edit::set_reference, 3, 0}, {Edit::set_highlighted, 3, 0}}},
        {"empty list",
         5,
         6,
         {},
         std::nullopt,
         std::nullopt,
         {{Edit::add, 6, 0},
          {Edit::add, 5, 0},
          {Edit::set_reference, 6, 0},
          {Edit::set_highlighted, 5, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(swap_in_sector_laps(c.a, c.b, c.listed, c.comparison, c.reference), c.edits)
            << c.name;
}

TEST(BestSectorComparison, ASectorInsideOneOutlineSegmentIsItsTwoInterpolatedEnds) {
    // Each point has its distance along the line at the same index. Distances 12 and 17 both fall
    // between the points at 10 and 20, so the piece holds no outline point of its own: its ends
    // lie 2/10 and 7/10 of the way from north 0 to north 10.
    const telemetry::LocalPoint points[] = {{0, 0}, {10, 0}, {10, 10}};
    const double distances[] = {0, 10, 20};
    const auto piece = outline_segment_between({points, distances}, 12, 17);
    ASSERT_EQ(piece.size(), 2U);
    EXPECT_EQ(piece[0].east, 10.0);
    EXPECT_EQ(piece[0].north, 2.0);
    EXPECT_EQ(piece[1].north, 7.0);
}

}  // namespace
}  // namespace kelvanor::desk::widgets
