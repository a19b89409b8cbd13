#pragma once
// The lap table widget's configuration against its saved form: the checks of a configuration
// with their messages, the configuration a saved table describes, and the apply that changes a
// table's name, sort and columns together or not at all. Scope changes are refused here (they
// rebuild the table's channel traces first).

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {

using TableConfiguration = application::records::widgets::TableConfiguration;
using PersistedTableWidget = application::records::widgets::PersistedTableWidget;

// The label, then each column's label, its number of aggregations (at most 16) and repeats,
// then a metric sort (only when there are columns); the first failure.
std::expected<void, application::ApplicationError> validate_table_configuration(
    const TableConfiguration& configuration);

TableConfiguration table_configuration_of(const PersistedTableWidget& saved);

// True when the columns changed (the prepared rows are then stale); name and sort alone keep
// them.
std::expected<bool, application::ApplicationError> apply_table_configuration(
    PersistedTableWidget& saved, const TableConfiguration& configuration);

}  // namespace kelvanor::desk
