/*
 * Checks the helpers that turn laps, list items, slider candidates, typed text and grouped rows
 * into plain lists and values. Each test passes small literal inputs and mostly compares whole
 * results, so order and skipped entries are pinned along with the values. The tests share no
 * state.
 */
#include "kelvanor-desk-model/traces/list_builders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace kelvanor::desk::traces {
namespace {

TEST(PreviewLapSampleRanges, WholeSamplesOfEachLapKeepTheirLapNumbers) {
    // A start of 10.2 rounds up to sample 11 and the end 20 is exclusive, which leaves 9 samples,
    // 11 to 19. A negative or NaN start becomes 0, and a lap of exactly 100000 samples still
    // passes.
    const PreviewLap laps[] = {{10.2, 20.0}, {-3, 5}, {0, 100000}, {0, 100001}, {7, 7}, {NAN, 4}};
    const std::vector<LapSampleRange> expected = {{0, 11, 9}, {1, 0, 5}, {2, 0, 100000}, {5, 0, 4}};
    EXPECT_EQ(preview_lap_sample_ranges(laps), expected)
        << "laps over the limit and empty laps are skipped without renumbering the rest";
}

TEST(SearchableListFlags, CandidatesTakeTheFlagAtTheirIndexOrAreSkipped) {
    const int items[3] = {1, 2, 3};
    // The second number is the index into flags: 3 is past the end, so the first item drops out,
    // while 2 picks 12 and 0 picks 10.
    const ListCandidate<int> candidates[] = {
        {&items[0], 3, 7}, {&items[1], 2, 8}, {&items[2], 0, 9}};
    const std::uint8_t flags[] = {10, 11, 12};
    const auto flagged = flag_candidates<int>(candidates, flags);
    ASSERT_EQ(flagged.size(), 2u);
    EXPECT_EQ(flagged[0].item, &items[1]);
    EXPECT_EQ(flagged[0].flag, 12);
    EXPECT_EQ(flagged[0].carried, 8u);
    EXPECT_EQ(flagged[1].flag, 10);
    EXPECT_TRUE(flag_candidates<int>(candidates, {}).empty());
}

TEST(SliderStops, OnlyFiniteStopsWithinTheBoundsAreKeptSortedOnce) {
    // Both bounds count as inside, so 1 and 10 stay while 0.5 and 11 go.
    const float candidates[] = {5, INFINITY, 1, NAN, 10, 1, 0.5F, 11};
    EXPECT_EQ(slider_stops(candidates, 1, 10), (std::vector<float>{1, 5, 10}));
    const auto widths = line_width_slider_stops();
    EXPECT_EQ(widths.size(), 26u);
    EXPECT_EQ(widths.front(), 0.2F);
    EXPECT_EQ(widths.back(), 16.0F);
    // A value past the widest stop comes down to that stop; NaN falls back to 6 instead.
    EXPECT_EQ(line_width_slider_value(40), 16.0F);
    EXPECT_EQ(line_width_slider_value(NAN), 6.0F);
}

TEST(CoordinateField, TextsAreReadWithinTheirBound) {
    const struct {
        std::string text;
        double bound;
        bool valid;
        double value;
    } cases[] = {
        {"  45.5 ", 90, true, 45.5}, {"91", 90, false, 91},         {"91", 180, true, 91},
        {"-180", 180, true, -180},   {"north", 90, false, 0},       {"", 90, false, 0},
        {"12abc", 90, false, 0},     {"inf", 180, false, INFINITY},
    };
    for (const auto& c : cases) {
        const CoordinateCheck check = check_coordinate_field(c.text, c.bound);
        EXPECT_EQ(check.valid, c.valid) << c.text;
        // The value is compared for rejected texts too: 91 keeps its number, while unreadable text
        // gives 0.
        EXPECT_EQ(check.value, c.value) << c.text;
    }
    // NaN equals nothing, itself included, so it can't go through the table's value comparison.
    EXPECT_FALSE(check_coordinate_field("nan", 90).valid);
}

TEST(KeyListBuilders, TrackKeysGroupKeysLapStartsAndStoppedWorkerReplies) {
    const TrackChoice tracks[] = {{"k", "Spa"}, {"a:b", "Le Mans: Bugatti"}};
    EXPECT_EQ(track_filter_keys(tracks),
              (std::vector<std::string>{"track:k:Spa", "track:a:b:Le Mans: Bugatti"}));
    EXPECT_TRUE(track_filter_keys({}).empty());

    struct Row {
        std::optional<std::uint64_t> group;
    };
    struct Group {
        std::vector<Row> rows;
    };
    const Group groups[] = {{{}}, {{Row{}, Row{7}}}, {{Row{3}, Row{4}}}};
    const auto keys = group_keys<Group>(groups, [](const Row& row) { return row.group; });
    EXPECT_EQ(keys, (std::vector<std::optional<std::uint64_t>>{std::nullopt, std::nullopt, 3}))
        << "only a group's first row gives its key";

    // Starts round down here, 12.9 to 12; 1e30 doesn't fit the integer type and saturates at its
    // maximum.
    const struct {
        double start;
        std::uint64_t sample;
    } starts[] = {{-0.5, 0}, {NAN, 0}, {12.9, 12}, {1e30, UINT64_MAX}};
    for (const auto& c : starts)
        EXPECT_EQ(lap_start_sample(c.start), c.sample) << c.start;

    using Reply = std::pair<int, std::string>;
    const auto replies =
        fail_pending_aggregations<int, Reply>({1, 2, 3}, [](int request, std::string_view text) {
            return Reply{request, text};
        });
    EXPECT_EQ(replies, (std::vector<Reply>{{1, "aggregation worker stopped"},
                                           {2, "aggregation worker stopped"},
                                           {3, "aggregation worker stopped"}}));
}

}  // namespace
}  // namespace kelvanor::desk::traces
