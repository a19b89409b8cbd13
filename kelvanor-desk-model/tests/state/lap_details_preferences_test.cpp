// Each default metric draws a trace of its own.
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::records::widgets::default_lap_details_metrics;

TEST(LapDetailsPreferences, DefaultMetricsDrawAFreshTraceEachTime) {
    EXPECT_NE(default_lap_details_metrics()[0].channel.id,
              default_lap_details_metrics()[0].channel.id);
}

}  // namespace
}  // namespace kelvanor::desk
