// Replacing the trace of one lap details metric builds a new record and leaves the old one
// as it was; a metric that is not there, or a record past 2 MiB, gives nothing.
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::records::widgets::default_lap_details_metrics;

SharedLapDetailsPreferences two_metrics() {
    auto preferences = std::make_shared<SavedLapDetailsPreferences>();
    auto second = default_lap_details_metrics();
    second[0].name = "Second";
    preferences->metrics.push_back(std::move(second[0]));
    return preferences;
}

TEST(LapDetailsPreferences, DefaultMetricsDrawAFreshTraceEachTime) {
    EXPECT_NE(default_lap_details_metrics()[0].channel.id,
              default_lap_details_metrics()[0].channel.id);
}

TEST(LapDetailsPreferences, ReplacingATraceKeepsTheMetricAndTheOldRecord) {
    const auto current = two_metrics();
    auto edited = current->metrics[1].channel;
    edited.smoothness = 0.5;
    const auto replaced = replace_lap_details_metric_trace(current, edited);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->before, current);
    EXPECT_EQ(current->metrics[1].channel.smoothness, 0.0);
    ASSERT_EQ(replaced->after->metrics.size(), 2u);
    EXPECT_EQ(replaced->after->metrics[1].channel.smoothness, 0.5);
    EXPECT_EQ(replaced->after->metrics[1].name, "Second");
    EXPECT_EQ(replaced->after->metrics[0].channel.smoothness, 0.0);
}

TEST(LapDetailsPreferences, AnUnknownTraceOrAnOversizedRecordReplacesNothing) {
    const auto current = two_metrics();
    application::records::plot::PersistedTelemetryPlotChannel stranger;
    EXPECT_FALSE(replace_lap_details_metric_trace(current, stranger).has_value());

    auto big = std::make_shared<SavedLapDetailsPreferences>(*current);
    big->metrics[0].name = std::string(lap_details_preferences_limit_bytes, 'x');
    EXPECT_FALSE(replace_lap_details_metric_trace(big, big->metrics[1].channel).has_value());

    // The edit itself may not push the record past the limit either.
    auto edited = current->metrics[0].channel;
    edited.display_unit_override = std::nullopt;
    auto nearly = std::make_shared<SavedLapDetailsPreferences>(*current);
    nearly->metrics[1].name = std::string(lap_details_preferences_limit_bytes - 2000, 'y');
    EXPECT_TRUE(replace_lap_details_metric_trace(nearly, edited).has_value());
    EXPECT_FALSE(replace_lap_details_metric_trace(nullptr, edited).has_value());
}

}  // namespace
}  // namespace kelvanor::desk
