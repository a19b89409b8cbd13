#pragma once
// The lap table widget's configuration against its saved form: the checks of a configuration
// with their messages, the configuration a saved table describes, and the apply that changes a
// table's name, sort and columns together or not at all. Scope changes are refused here (they
// rebuild the table's channel traces first).

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk/widgets/aggregation_script_bindings.hpp"

namespace kelvanor::desk {

using TableConfiguration = application::records::widgets::TableConfiguration;
using PersistedTableWidget = application::records::widgets::PersistedTableWidget;

// The label, then each column's label, its number of aggregations (at most 16) and repeats,
// then a metric sort (only when there are columns); the first failure.
std::expected<void, application::ApplicationError> validate_table_configuration(
    const TableConfiguration& configuration);

TableConfiguration table_configuration_of(const PersistedTableWidget& saved);

// A saved sort as the table's settings give it: a metric sort names its aggregation in the
// settings' form (a library script by its path, name and arguments, not the whole saved script).
application::records::widgets::TableSortSetting table_sort_setting_of(
    const application::records::widgets::TableSort& saved);

// The library scripts a configuration's columns name, bound against the library: a column's
// setting that the previous configuration's column of the same position holds is not looked up
// again (the table keeps its own script for it); without a previous configuration every script
// is bound.
using TableScriptBindings = AggregationScriptBindings;
std::expected<TableScriptBindings, application::ApplicationError>
validate_table_aggregation_scripts(const TableConfiguration& configuration,
                                   const TableConfiguration* previous,
                                   const LibraryScripts& library);

// True when the columns changed (the prepared rows are then stale); name and sort alone keep
// them. A script setting that the column does not hold takes its binding, else the change is
// refused as not resolved against the script library.
std::expected<bool, application::ApplicationError> apply_table_configuration(
    PersistedTableWidget& saved, const TableConfiguration& configuration,
    const TableScriptBindings& bindings = {});

}  // namespace kelvanor::desk
