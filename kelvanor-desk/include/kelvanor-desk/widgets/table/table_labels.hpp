#pragma once
// The labels of the lap table widget's columns: each aggregation's header ("Mean", "Integral
// (km/h s)", a script's name with its result unit), each metric's group header (its trimmed
// name, else the channel's, else "Channel", with the display unit in parentheses), and the key
// a lap group keeps its expansion under.

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk/widgets/table_prepared_rows.hpp"

namespace kelvanor::desk {

// The aggregation's bare name ("Integral", a script's name), without any unit.
std::string table_aggregation_name(const TableMetricAggregation& aggregation);

// `unit` is the channel's display unit symbol; empty when it has none.
std::string table_aggregation_label(const TableMetricAggregation& aggregation,
                                    std::string_view unit);

std::string table_metric_label(const application::records::widgets::PersistedTableMetric& metric,
                               std::string_view unit);

// The outing key of the group's first lap; 0 for a group without one (the "Global" group).
std::uint64_t table_group_key(const TableLapGroup& group);

}  // namespace kelvanor::desk
