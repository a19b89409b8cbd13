/*
 * Converts a table widget between its saved form and an editable configuration.
 * table_configuration_of gives the configuration; validate_table_configuration checks one without
 * needing the saved table; validate_table_aggregation_scripts yields the script bindings;
 * apply_table_configuration takes configuration and bindings and updates the saved table. Applying
 * has two phases, resolving and checking, which can fail, and then writing, so a returned error
 * leaves the saved table unchanged.
 */
#include "kelvanor-desk/widgets/table/table_configuration.hpp"

#include <fmt/format.h>

#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "widgets/widget_construction.hpp"

namespace kelvanor::desk {

namespace {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;
using application::ApplicationError;
using application::ErrorCode;

constexpr std::size_t max_column_aggregations = 16;
// The retry delay handed back with the busy error when a scope change is asked for.
constexpr std::uint64_t scope_retry_after_ms = 250;
constexpr const char* sort_missing = "The sort column or aggregation is not present in this table.";

std::unexpected<ApplicationError> invalid(std::string_view message) {
    return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, message));
}

std::expected<void, ApplicationError> check_column(const wr::TableColumn& column) {
    if (column.name && !application::is_plain_label(*column.name))
        return invalid("Column labels must be at most 256 bytes without control characters.");
    const auto& held = column.aggregations;
    // More than sixteen aggregations set the flag at once, which skips the pairwise loops and so
    // limits them to 120 comparisons.
    bool repeated = held.size() > max_column_aggregations;
    // Each aggregation is compared with the ones before it: for three, the pairs are (1,0), (2,0)
    // and (2,1).
    for (std::size_t i = 1; !repeated && i < held.size(); ++i)
        for (std::size_t j = 0; !repeated && j < i; ++j)
            repeated = widget_construction::same_aggregation(held[i], held[j]);
    if (repeated)
        return invalid("Each column aggregation may appear only once, at most sixteen per column.");
    return {};
}

// A column's settings as the table's own aggregations: one it holds already, a built-in, or
// nothing when a script reference names no script the column holds.
std::expected<std::vector<ss::SavedAggregation>, ApplicationError> resolve_column(
    const wr::TableColumn& column, const wr::PersistedTableMetric& metric,
    const TableScriptBindings& bindings, std::size_t index) {
    std::vector<ss::SavedAggregation> resolved;
    for (std::size_t j = 0; j < column.aggregations.size(); ++j) {
        const auto& setting = column.aggregations[j];
        // The column's saved aggregations are searched first, so a setting that matches one keeps
        // its saved form even if a binding exists for the same place.
        const auto held = std::find_if(metric.aggregations.begin(), metric.aggregations.end(),
                                       [&](const auto& saved) {
                                           return widget_construction::same_aggregation(
                                               setting, aggregation_setting_of(saved));
                                       });
        if (held != metric.aggregations.end()) {
            resolved.push_back(*held);
        } else if (const auto* kind = std::get_if<wr::AggregationKind>(&setting.value)) {
            resolved.push_back({*kind});
        } else if (const auto* bound = binding_at(bindings, index, j)) {
            // Bindings are addressed by column and aggregation position, so they must have been
            // made from this same configuration.
            resolved.push_back(*bound);
        } else {
            // Reached when the setting isn't a built-in kind, so the script alternative is read
            // for the name in the message.
            return invalid(
                fmt::format("Aggregation script '{}' is not resolved against the script library.",
                            std::get<ss::ScriptAggregationSetting>(setting.value).script));
        }
    }
    return resolved;
}

// Looks the sort up in the resolved columns, not the saved ones: it can name an aggregation added
// by the same change, and fails for one the change removes.
std::expected<std::optional<wr::TableSort>, ApplicationError> resolve_sort(
    const std::optional<wr::TableSortSetting>& sort,
    const std::vector<std::vector<ss::SavedAggregation>>& columns) {
    if (!sort)
        return std::nullopt;
    wr::TableSort resolved{.column = {}, .direction = sort->direction};
    const auto* metric = std::get_if<wr::MetricSortColumn>(&sort->column.value);
    if (!metric) {
        // The alternative is carried across by position, so index 1 must mean the same in the
        // setting and the saved variant. table_sort_setting_of relies on this too.
        if (sort->column.value.index() == 1)
            resolved.column.value.emplace<1>();
        return resolved;
    }
    // Indices start at zero, so with two columns index 2 is refused.
    if (metric->metric_index >= columns.size())
        return invalid(sort_missing);
    for (const auto& saved : columns[metric->metric_index]) {
        if (widget_construction::same_aggregation(metric->aggregation,
                                                  aggregation_setting_of(saved))) {
            // Stores the column's resolved aggregation rather than the setting, so the sort and
            // the column it points at hold the same form.
            resolved.column.value = wr::SavedMetricSortColumn{.metric_index = metric->metric_index,
                                                              .aggregation = saved};
            return resolved;
        }
    }
    return invalid(sort_missing);
}

// Compares by position, so the same aggregations in another order count as a change.
bool same_column(const wr::PersistedTableMetric& metric, const wr::TableColumn& column,
                 const std::vector<ss::SavedAggregation>& resolved) {
    if (metric.name != column.name || metric.better != column.better ||
        metric.aggregations.size() != resolved.size())
        return false;
    for (std::size_t i = 0; i < resolved.size(); ++i)
        if (!same_saved_aggregation(metric.aggregations[i], resolved[i]))
            return false;
    return true;
}

}  // namespace

std::expected<void, ApplicationError> validate_table_configuration(
    const TableConfiguration& configuration) {
    if (auto label = application::validate_widget_label(configuration.name); !label)
        return label;
    for (const auto& column : configuration.columns)
        if (auto checked = check_column(column); !checked)
            return checked;
    // With no columns the sort passes unchecked here; resolve_sort still refuses a metric sort in
    // that case, since any index is then out of range.
    if (configuration.columns.empty() || !configuration.sort)
        return {};
    const auto* metric = std::get_if<wr::MetricSortColumn>(&configuration.sort->column.value);
    if (!metric)
        return {};
    if (metric->metric_index >= configuration.columns.size())
        return invalid(sort_missing);
    // The sort must name an aggregation that its own column lists; having it in another column is
    // not enough.
    const auto& held = configuration.columns[metric->metric_index].aggregations;
    const bool found = std::any_of(held.begin(), held.end(), [&](const auto& a) {
        return widget_construction::same_aggregation(a, metric->aggregation);
    });
    return found ? std::expected<void, ApplicationError>{} : invalid(sort_missing);
}

TableConfiguration table_configuration_of(const PersistedTableWidget& saved) {
    TableConfiguration configuration{
        .name = saved.name, .scope = saved.scope, .sort = std::nullopt, .columns = {}};
    // Order is kept, so a metric index in the sort means the same column in both forms.
    for (const auto& metric : saved.metrics) {
        wr::TableColumn column{.name = metric.name, .aggregations = {}, .better = metric.better};
        for (const auto& aggregation : metric.aggregations)
            column.aggregations.push_back(aggregation_setting_of(aggregation));
        configuration.columns.push_back(std::move(column));
    }
    if (saved.sort)
        configuration.sort = table_sort_setting_of(*saved.sort);
    return configuration;
}

wr::TableSortSetting table_sort_setting_of(const wr::TableSort& saved) {
    wr::TableSortSetting sort{.column = {}, .direction = saved.direction};
    if (const auto* metric = std::get_if<wr::SavedMetricSortColumn>(&saved.column.value))
        sort.column.value =
            wr::MetricSortColumn{.metric_index = metric->metric_index,
                                 .aggregation = aggregation_setting_of(metric->aggregation)};
    else if (saved.column.value.index() == 1)
        sort.column.value.emplace<1>();
    return sort;
}

namespace {

AggregationSettingGroups column_settings(const TableConfiguration& configuration) {
    AggregationSettingGroups groups;
    for (const auto& column : configuration.columns)
        groups.push_back(column.aggregations);
    return groups;
}

}  // namespace

std::expected<TableScriptBindings, ApplicationError> validate_table_aggregation_scripts(
    const TableConfiguration& configuration, const TableConfiguration* previous,
    const LibraryScripts& library) {
    // A named local, since the call below takes its address. Without a previous configuration a
    // null pointer is passed, not an empty list.
    const AggregationSettingGroups before =
        previous ? column_settings(*previous) : AggregationSettingGroups{};
    return bind_new_aggregation_scripts(column_settings(configuration),
                                        previous ? &before : nullptr, library);
}

std::expected<bool, ApplicationError> apply_table_configuration(
    PersistedTableWidget& saved, const TableConfiguration& configuration,
    const TableScriptBindings& bindings) {
    if (auto valid = validate_table_configuration(configuration); !valid)
        return std::unexpected(valid.error());
    if (configuration.scope != saved.scope)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy,
            "Changing table scope requires rebuilding its channel membership. Create a table "
            "with the desired scope, or change Scope in the table settings.",
            scope_retry_after_ms));
    // Columns are matched to metrics by index, so the counts must agree before the loops below
    // index both lists.
    if (configuration.columns.size() != saved.metrics.size())
        return invalid(sort_missing);
    // Resolved in full before anything is written, so a script that fails in the last column
    // leaves the first ones as they were.
    std::vector<std::vector<ss::SavedAggregation>> columns;
    for (std::size_t i = 0; i < saved.metrics.size(); ++i) {
        auto resolved = resolve_column(configuration.columns[i], saved.metrics[i], bindings, i);
        if (!resolved)
            return std::unexpected(resolved.error());
        columns.push_back(std::move(*resolved));
    }
    auto sort = resolve_sort(configuration.sort, columns);
    if (!sort)
        return std::unexpected(sort.error());
    // No error is returned from here on. Name and sort are written even when the result is false,
    // as the result speaks of the columns alone.
    saved.name = configuration.name;
    saved.sort = std::move(*sort);
    bool changed = false;
    // Must run before the loop that moves columns[i] into the metrics, as it compares the old
    // metrics with the resolved lists.
    for (std::size_t i = 0; i < saved.metrics.size(); ++i)
        changed = changed || !same_column(saved.metrics[i], configuration.columns[i], columns[i]);
    if (!changed)
        return false;
    for (std::size_t i = 0; i < saved.metrics.size(); ++i) {
        saved.metrics[i].name = configuration.columns[i].name;
        saved.metrics[i].aggregations = std::move(columns[i]);
        saved.metrics[i].better = configuration.columns[i].better;
    }
    return true;
}

}  // namespace kelvanor::desk
