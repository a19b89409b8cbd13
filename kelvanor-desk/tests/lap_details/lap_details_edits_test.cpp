// The edits of the saved metric columns: a removal carries a sort by a metric along, a name of
// white space only is no name, and an edit that changes nothing gives nothing to store.

#include "kelvanor-desk/lap_details/lap_details_edits.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/lap_details/lap_details_table.hpp"
#include "support/saved_script.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;

// Builds exactly four metrics through the add edit itself, after clearing whatever metrics a new
// value starts with, and sorts by the given zero-based position. Adding comes before sorting so
// the sort names a metric that exists.
SavedLapDetailsPreferences four_metrics_sorted_by(std::uint64_t metric) {
    SavedLapDetailsPreferences saved;
    saved.metrics.clear();
    for (int i = 0; i < 4; ++i)
        saved = with_lap_details_metric_added(saved);
    saved.sort = make_detail_sort({.kind = SortColumnKind::metric, .index = metric},
                                  SavedSortDirection::ascending);
    return saved;
}

// A sort refers to its metric by position, so a removal has to correct it. With the sort on 2,
// removing 2 drops the sort, removing 0 shifts the sorted metric to 1, and removing 3 leaves it at
// 2.
TEST(LapDetailsEdits, RemovingAMetricDropsItsSortAndMovesALaterOneDown) {
    struct Case {
        std::size_t removed;
        std::optional<std::uint64_t> sorted_after;
    };
    // Sorted by metric 2.
    for (const Case c : {Case{2, std::nullopt}, Case{0, 1}, Case{3, 2}}) {
        const auto edited = with_lap_details_metric_removed(four_metrics_sorted_by(2), c.removed);
        ASSERT_TRUE(edited) << c.removed;
        EXPECT_EQ(edited->metrics.size(), 3u);
        if (!c.sorted_after) {
            EXPECT_FALSE(edited->sort) << c.removed;
            continue;
        }
        ASSERT_TRUE(edited->sort) << c.removed;
        EXPECT_TRUE(sort_column_of(*edited->sort) ==
                    (SortColumn{.kind = SortColumnKind::metric, .index = *c.sorted_after}))
            << c.removed;
    }
    // Four metrics have positions 0 to 3, so 4 is the first with nothing to remove.
    EXPECT_FALSE(with_lap_details_metric_removed(four_metrics_sorted_by(2), 4));
}

TEST(LapDetailsEdits, NamesOfSpacesClearAndUnchangedOrGoneMetricsGiveNothingToStore) {
    SavedLapDetailsPreferences saved = four_metrics_sorted_by(0);
    // The edits below find the metric by its channel's id, unlike a removal, which takes a
    // position.
    const auto id = saved.metrics[1].channel.id;
    auto named = with_lap_details_metric_name(saved, id, " Top speed ");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->metrics[1].name, " Top speed ");
    auto cleared = with_lap_details_metric_name(*named, id, "   ");
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->metrics[1].name);
    // The name is already gone and an empty one means the same, so nothing changes.
    EXPECT_FALSE(with_lap_details_metric_name(*cleared, id, ""));

    // An added metric already uses the mean, so setting it again is no change, while max below is
    // one.
    EXPECT_FALSE(with_lap_details_metric_aggregation(
        saved, id, SavedMetricAggregation{wr::AggregationKind::mean}));
    EXPECT_TRUE(with_lap_details_metric_aggregation(
        saved, id, SavedMetricAggregation{wr::AggregationKind::max}));
    // An added metric has no direction yet, so setting none changes nothing.
    EXPECT_FALSE(with_lap_details_metric_better(saved, id, std::nullopt));
    const auto better = with_lap_details_metric_better(saved, id, wr::PerformanceDirection::lower);
    ASSERT_TRUE(better);
    EXPECT_EQ(better->metrics[1].better, wr::PerformanceDirection::lower);

    // A channel built on its own has an id that none of the saved metrics carries.
    const wr::PersistedTelemetryPlotChannel gone;
    EXPECT_FALSE(with_lap_details_metric_name(saved, gone.id, "x"));
}

// A trace edit is kept only while the preferences stay within the 2 MiB a workspace step holds:
// before the edit and after it.
TEST(LapDetailsEdits, ATraceEditThatWouldPassTwoMebibytesGivesNothingToStore) {
    SavedLapDetailsPreferences saved = four_metrics_sorted_by(0);
    const auto id = saved.metrics[1].channel.id;
    // On an added metric this makes the stored text longer, and the check at the limit relies on
    // that growth.
    const auto to_speed = [](wr::PersistedTelemetryPlotChannel& channel) {
        channel.channel = telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed);
    };
    const auto speed = with_lap_details_metric_trace(saved, id, to_speed);
    ASSERT_TRUE(speed);
    EXPECT_TRUE(speed->metrics[1].channel.channel);
    EXPECT_FALSE(
        with_lap_details_metric_trace(saved, wr::PersistedTelemetryPlotChannel{}.id, to_speed));

    // Exactly at the limit: the preferences may stay, but no trace can grow them.
    SavedLapDetailsPreferences full = saved;
    // An empty name, not a missing one, so the measured text already holds the name's own framing
    // and each x then adds one byte. If the text took 3,000 bytes, the name would get 2,094,152 to
    // reach 2,097,152.
    full.metrics[0].name = "";
    const std::size_t used = lap_details_text(full).value().size();
    full.metrics[0].name = std::string(lap_details_preferences_limit_bytes - used, 'x');
    ASSERT_EQ(lap_details_text(full).value().size(), lap_details_preferences_limit_bytes);
    // The large name is on metric 0 and the edit on metric 1: the limit counts the preferences as
    // a whole.
    EXPECT_FALSE(with_lap_details_metric_trace(full, id, to_speed));
    // Showing the value it already shows keeps the text as long as it is.
    EXPECT_TRUE(with_lap_details_metric_trace(
        full, id, [](wr::PersistedTelemetryPlotChannel& channel) { channel.show_value = true; }));

    // Already past it: every trace edit is refused.
    full.metrics[0].name->push_back('x');
    // The edit accepted one byte earlier is now refused, though it adds no length, because the
    // text was too long before it.
    EXPECT_FALSE(with_lap_details_metric_trace(
        full, id, [](wr::PersistedTelemetryPlotChannel& channel) { channel.show_value = true; }));
}

TEST(LapDetailsLabels, ANonBlankNameElseTheChannelAndTheAggregationsName) {
    namespace ss = application::records::script_settings;
    const auto speed = wr::default_lap_details_metrics().at(0).channel.channel;
    // An aggregation by script is labelled with the script's name, here giving "Speed peak".
    const auto peak = testing::saved_script({.name = "peak"});
    struct Case {
        std::optional<std::string> name;
        // False leaves the metric without a channel, and the label then begins with the word
        // "Channel".
        bool channel;
        ss::SavedAggregation aggregation;
        std::string label;
    };
    const Case cases[] = {
        {std::nullopt, false, {wr::AggregationKind::mean}, "Channel Mean"},
        {std::nullopt, true, {wr::AggregationKind::max}, "Speed Max"},
        {"   ", true, {wr::AggregationKind::min}, "Speed Min"},
        {" Top speed ", true, {wr::AggregationKind::min}, " Top speed "},
        {std::nullopt, true, {peak}, "Speed peak"},
    };
    for (const Case& c : cases) {
        wr::PersistedLapDetailsMetric metric;
        metric.name = c.name;
        if (c.channel)
            metric.channel.channel = speed;
        metric.aggregation = c.aggregation;
        EXPECT_EQ(metric_column_label(metric), c.label);
    }

    // With the channel's unit: a name stands alone, spaces kept; an integral is measured in unit
    // seconds.
    const struct {
        std::optional<std::string> name;
        ss::SavedAggregation aggregation;
        // An empty unit leaves an integral with the seconds alone, "(s)"; with "km/h" it becomes
        // "(km/h s)". A named metric shows neither.
        const char* unit;
        std::string label;
    } united[] = {
        {std::nullopt, {wr::AggregationKind::max}, "km/h", "Speed Max (km/h)"},
        {std::nullopt, {wr::AggregationKind::integral}, "km/h", "Speed Integral (km/h s)"},
        {std::nullopt, {wr::AggregationKind::integral}, "", "Speed Integral (s)"},
        {" Top speed ", {wr::AggregationKind::max}, "mph", " Top speed "},
        {"Top speed", {wr::AggregationKind::integral}, "km/h", "Top speed"},
        {"Top speed", {wr::AggregationKind::max}, "", "Top speed"},
    };
    for (const auto& c : united) {
        wr::PersistedLapDetailsMetric metric;
        metric.name = c.name;
        metric.channel.channel = speed;
        metric.aggregation = c.aggregation;
        EXPECT_EQ(metric_column_label(metric, c.unit), c.label);
    }
}

}  // namespace
}  // namespace kelvanor::desk
