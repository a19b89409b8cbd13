/*
 * Checks two behaviours of the lap details view: what removing a metric column does to the current
 * sort, and which text labels a metric. The removal cases run through a fresh test app and its
 * entity update, so remove_metric gets a real context; the label cases need only a plain
 * LapDetailsMetric changed step by step.
 */
#include "kelvanor-desk/lap_details/lap_details.hpp"

#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(LapDetails, RemovingAMetricColumnClearsOrShiftsASortByMetric) {
    struct Case {
        const char* name;
        std::optional<DetailSort> sort;
        std::size_t removed;
        std::optional<DetailSort> after;
    };
    const DetailSort by_time{
        .column = DetailSortColumn::time, .metric_index = 0, .descending = true};
    auto by_metric = [](std::size_t i) {
        return DetailSort{
            .column = DetailSortColumn::metric, .metric_index = i, .descending = false};
    };
    // Each case starts from three metrics, so removing index 1 moves metric 2 to index 1, and a
    // sort on 2 must follow it there. A sort on metric 0 or on time stays as it was. Index 3 is
    // out of range and must leave both the sort and the list alone.
    const Case cases[] = {
        {"sorted by the removed metric", by_metric(1), 1, std::nullopt},
        {"sorted by a later metric", by_metric(2), 1, by_metric(1)},
        {"sorted by an earlier metric", by_metric(0), 1, by_metric(0)},
        {"sorted by time", by_time, 1, by_time},
        {"index past the end", by_metric(1), 3, by_metric(1)},
    };
    for (const Case& c : cases) {
        kui::TestApp test_app;
        LapDetails value;
        for (std::uint64_t id = 1; id <= 3; ++id) {
            LapDetailsMetric metric;
            metric.id = id;
            value.metrics.push_back(std::move(metric));
        }
        value.sort = c.sort;
        auto details = test_app.app().new_entity_with(std::move(value));
        test_app.app().update(details,
                              [&](LapDetails& d, auto& cx) { d.remove_metric(c.removed, cx); });
        EXPECT_EQ(test_app.app().read(details).sort, c.after) << c.name;
        EXPECT_EQ(test_app.app().read(details).metrics.size(), c.removed < 3 ? 2u : 3u) << c.name;
    }
}

TEST(LapDetails, MetricLabelPrefersANonBlankName) {
    LapDetailsMetric metric;
    EXPECT_EQ(metric_label(metric), "Channel Mean");
    metric.channel.key = "GPS/Speed";
    metric.channel.display_name = "Speed";
    metric.channel.unit_kind = telemetry::CanonicalUnit::Speed;
    metric.channel.display_unit = telemetry::ConcreteUnit(telemetry::SpeedUnit::KilometersPerHour);
    EXPECT_EQ(metric_label(metric), "Speed Mean (km/h)");
    metric.name = "  ";
    EXPECT_EQ(metric_label(metric), "Speed Mean (km/h)");
    metric.name = "Vmax";
    EXPECT_EQ(metric_label(metric), "Vmax");
    metric.name.reset();
    // With the name reset, the label is built again from channel, aggregation and unit. A script
    // aggregation contributes its own name, here P95 in place of Mean, not its script path.
    metric.aggregation =
        ScriptAggregation{.script = "lib/p95.luau", .name = "P95", .arguments = {}};
    EXPECT_EQ(metric_label(metric), "Speed P95 (km/h)");
}

}  // namespace
}  // namespace kelvanor::desk
