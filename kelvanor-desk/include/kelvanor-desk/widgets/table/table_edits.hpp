#pragma once
// The one-step edits of a lap table's settings view on the table's saved form: its name, lap
// scope, a metric's channel, label and better direction, a metric added or removed, and one
// aggregation of a metric added or removed. Each returns the edited copy, or none when the edit
// changes nothing (an index that is gone, an aggregation the metric already holds or does not
// hold, a value equal to the current one); the copy still has to pass the table's checks
// before the table takes it.

#include <cstddef>
#include <optional>
#include <string>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kelvanor::desk {

using EditedTable = std::optional<application::records::widgets::PersistedTableWidget>;
using TableSaved = application::records::widgets::PersistedTableWidget;
using TableAggregation = application::records::script_settings::SavedAggregation;

// The name exactly as typed (an empty text is an empty name).
EditedTable with_table_name(const TableSaved& table, std::string text);
EditedTable with_table_scope(const TableSaved& table,
                             application::records::widgets::TableLapScope scope);
// A label of only white space clears it; any other text is kept as typed, spaces included. A
// label that stays as it was (blanks typed into no label) is applied and announced again too.
EditedTable with_metric_label(const TableSaved& table, std::size_t index, std::string text);
EditedTable with_metric_direction(
    const TableSaved& table, std::size_t index,
    std::optional<application::records::widgets::PerformanceDirection> better);
EditedTable with_metric_channel(const TableSaved& table, std::size_t index,
                                std::optional<telemetry::scripting::Channel> channel);
// A metric without a channel or label, with the single aggregation `current`.
TableSaved with_metric_added(const TableSaved& table);
// A sort on the removed column is cleared; a sort on a later column follows it down by one.
EditedTable with_column_removed(const TableSaved& table, std::size_t index);
EditedTable with_aggregation_added(const TableSaved& table, std::size_t index,
                                   const TableAggregation& aggregation);
// Removes the aggregation at `position` of metric `index`; a sort on it is cleared.
EditedTable with_aggregation_removed(const TableSaved& table, std::size_t index,
                                     std::size_t position);

// The aggregation at `position` of metric `index` replaced (a script with changed arguments);
// nothing when the metric holds the replacement already. A sort on the old one takes the new.
EditedTable with_aggregation_replaced(const TableSaved& table, std::size_t index,
                                      std::size_t position, const TableAggregation& replacement);

}  // namespace kelvanor::desk
