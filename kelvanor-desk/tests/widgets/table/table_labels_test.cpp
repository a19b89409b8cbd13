#include "kelvanor-desk/widgets/table/table_labels.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;

// A metric's column header: its name without the spaces around it (a name of spaces counts as
// none), else its channel, else "Channel", followed by the unit when there is one.
TEST(TableLabels, AMetricHeaderIsItsTrimmedNameElseItsChannelThenItsUnit) {
    struct Case {
        std::optional<std::string> name;
        std::string unit;
        std::string header;
    };
    const std::vector<Case> cases = {
        {"  Top speed ", "km/h", "Top speed (km/h)"},
        {"Top speed", "", "Top speed"},
        {"   ", "km/h", "Channel (km/h)"},
        {std::nullopt, "", "Channel"},
    };
    for (const Case& c : cases) {
        wr::PersistedTableMetric metric;
        metric.name = c.name;
        EXPECT_EQ(table_metric_label(metric, c.unit), c.header) << c.header;
    }
}

}  // namespace
}  // namespace kelvanor::desk
