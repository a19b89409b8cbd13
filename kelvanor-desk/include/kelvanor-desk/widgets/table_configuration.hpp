#pragma once
// The lap table widget's configuration against its saved form: the checks of a configuration
// with their messages, the configuration a saved table describes, and the apply that changes a
// table's name, sort and columns together or not at all. Scope changes are refused here (they
// rebuild the table's channel traces first).

#include <expected>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk/math_channels/library_script.hpp"

namespace kelvanor::desk {

using TableConfiguration = application::records::widgets::TableConfiguration;
using PersistedTableWidget = application::records::widgets::PersistedTableWidget;

// The label, then each column's label, its number of aggregations (at most 16) and repeats,
// then a metric sort (only when there are columns); the first failure.
std::expected<void, application::ApplicationError> validate_table_configuration(
    const TableConfiguration& configuration);

TableConfiguration table_configuration_of(const PersistedTableWidget& saved);

// The library scripts a configuration's columns name, bound against the library: by column and
// position, none for a built-in and for a setting the previous configuration's column of the
// same position holds already (the table keeps its own script for it). Without a previous
// configuration every script is bound. The first refusal of the library's checks is returned.
using TableScriptBindings = std::vector<
    std::vector<std::optional<application::records::script_settings::SavedAggregation>>>;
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
