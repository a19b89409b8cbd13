// The lap table's settings adapter on a saved table: a scope change is taken with the rest for
// up to eight metrics and refused, to be retried, beyond; saved metrics of another number are a
// conflict.

#include "kelvanor-desk/widgets/widget_settings_adapters.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
using application::ErrorCode;
using application::Json;

// Builds the table in its saved JSON form through the record codec. Each metric has the single
// aggregation mean, and a count of 0 leaves the list empty.
Json saved_table(std::size_t metrics) {
    wr::PersistedTableWidget table;
    table.name = "Laps";
    table.metrics.resize(metrics);
    for (auto& metric : table.metrics)
        metric.aggregations = {{wr::AggregationKind::mean}};
    return application::write_value<application::Record<wr::PersistedTableWidget>>(table);
}

TEST(TableSettingsAdapter, AScopeChangeIsTakenForUpToEightMetrics) {
    // 8 is the last count taken and 9 the first refused; 0 shows that a table without metrics is
    // taken too.
    for (const std::size_t metrics : {std::size_t{0}, std::size_t{8}, std::size_t{9}}) {
        const Json saved = saved_table(metrics);
        // The settings come from the same saved table, so the scope is the only difference and the
        // refusal at 9 can only come from it.
        Json settings = *adapted_settings("widget_table", saved);
        settings["scope"] = "all";
        const auto written = with_adapted_settings("widget_table", saved, settings, nullptr);
        if (metrics <= 8) {
            ASSERT_TRUE(written) << metrics << ": " << written.error().message;
            EXPECT_EQ((*written)["scope"], "all") << metrics;
            continue;
        }
        ASSERT_FALSE(written);
        // Busy with a retry time tells the caller to try again, unlike the conflict in the next
        // test.
        EXPECT_EQ(written.error().code, ErrorCode::busy);
        EXPECT_EQ(written.error().retry_after_ms, 250U);
        EXPECT_EQ(written.error().message, "Table scope changes support up to eight channels.");
    }
}

TEST(TableSettingsAdapter, SavedMetricsOfAnotherNumberAreAConflict) {
    Json saved = saved_table(2);
    // Read while the table has two metrics. One is then erased from the saved form, so settings
    // for 2 meet a table of 1.
    const Json settings = *adapted_settings("widget_table", saved);
    saved["metrics"].erase(1);
    const auto fewer = with_adapted_settings("widget_table", saved, settings, nullptr);
    ASSERT_FALSE(fewer);
    EXPECT_EQ(fewer.error().code, ErrorCode::conflict);
    EXPECT_EQ(fewer.error().message, "Table columns changed.");
    // With the whole list gone the counts differ as well, and the answer is the same conflict
    // message.
    saved.erase("metrics");
    EXPECT_EQ(with_adapted_settings("widget_table", saved, settings, nullptr).error().message,
              "Table columns changed.");
}

}  // namespace
}  // namespace kelvanor::desk
