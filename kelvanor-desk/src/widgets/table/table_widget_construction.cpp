// The lap metrics table built from settings: the columns checked and their aggregations bound
// against the script library, then one column per channel (a default column for each when the
// settings give none), checked again with the defaults in place, and a sort by a metric kept
// only when that metric holds the sort's aggregation.

#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-desk/widgets/table/table_configuration.hpp"
#include "widgets/widget_construction.hpp"

namespace kelvanor::desk::widget_construction {
namespace {

constexpr std::string_view columns_mismatch =
    "Provide one column description per channel and sort by an existing aggregation.";

const wr::MetricSortColumn* metric_sort(const wr::TableConfiguration& table) {
    if (!table.sort)
        return nullptr;
    return std::get_if<wr::MetricSortColumn>(&table.sort->column.value);
}

bool column_holds(const wr::TableColumn& column, const wr::AggregationSetting& aggregation) {
    for (const auto& held : column.aggregations) {
        if (same_aggregation(held, aggregation))
            return true;
    }
    return false;
}

bool sort_present(const wr::TableConfiguration& table) {
    const wr::MetricSortColumn* sort = metric_sort(table);
    if (sort == nullptr)
        return true;
    return sort->metric_index < table.columns.size() &&
           column_holds(table.columns[sort->metric_index], sort->aggregation);
}

wr::TableColumn default_column() {
    return {.aggregations = {wr::AggregationSetting{wr::AggregationKind::current}}};
}

std::expected<std::vector<std::vector<ss::SavedAggregation>>, ApplicationError> saved_columns(
    const wr::TableConfiguration& table, const LibraryScripts& library) {
    std::vector<std::vector<ss::SavedAggregation>> columns;
    for (const auto& column : table.columns) {
        std::vector<ss::SavedAggregation> saved;
        for (const auto& aggregation : column.aggregations) {
            auto bound = saved_aggregation(aggregation, library);
            if (!bound)
                return std::unexpected(bound.error());
            saved.push_back(std::move(*bound));
        }
        columns.push_back(std::move(saved));
    }
    return columns;
}

// The sort in saved form: a metric's aggregation is the metric's own saved aggregation.
Json saved_sort(const wr::TableConfiguration& table,
                const std::vector<std::vector<ss::SavedAggregation>>& columns) {
    if (!table.sort)
        return nullptr;
    wr::TableSort sort{.direction = table.sort->direction};
    if (const wr::MetricSortColumn* metric = metric_sort(table)) {
        const auto& held = table.columns[metric->metric_index].aggregations;
        std::size_t position = 0;
        while (!same_aggregation(held[position], metric->aggregation))
            ++position;
        sort.column.value =
            wr::SavedMetricSortColumn{.metric_index = metric->metric_index,
                                      .aggregation = columns[metric->metric_index][position]};
    } else if (table.sort->column.value.index() == 1) {
        sort.column.value.emplace<1>();
    }
    return application::write_value<application::Record<wr::TableSort>>(sort);
}

Json metrics_json(const wr::TableConfiguration& table, const WidgetChannels& channels,
                  const std::vector<std::vector<ss::SavedAggregation>>& columns) {
    Json metrics = Json::array();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        Json aggregations = Json::array();
        for (const auto& saved : columns[i])
            aggregations.push_back(ss::SavedAggregationKind::write(saved));
        const auto& better = table.columns[i].better;
        metrics.push_back(
            {{"channel", channel_json(channels[i])},
             {"name", table.columns[i].name ? Json(*table.columns[i].name) : Json(nullptr)},
             {"aggregations", std::move(aggregations)},
             {"better", !better                                       ? Json(nullptr)
                        : *better == wr::PerformanceDirection::higher ? Json("higher")
                                                                      : Json("lower")}});
    }
    return metrics;
}

}  // namespace

Construction construct_table_widget(const Json& settings, WidgetChannels channels,
                                    const LibraryScripts& library) {
    if (auto count = check_channel_count("table", channels.size(), 0, 8); !count)
        return std::unexpected(count.error());
    auto table = overlay_settings_object(default_table_settings(), settings, "widget_table");
    if (!table)
        return std::unexpected(table.error());
    if (auto valid = validate_table_configuration(*table); !valid)
        return std::unexpected(valid.error());
    // The scripts the columns name are bound before the columns meet the channels: a script the
    // library cannot bind is reported as such, not as a column count that does not match.
    auto columns = saved_columns(*table, library);
    if (!columns)
        return std::unexpected(columns.error());
    if (table->columns.empty()) {
        table->columns.assign(channels.size(), default_column());
        columns = saved_columns(*table, library);  // built-ins only: nothing to refuse
    }
    if (table->columns.size() != channels.size() || !sort_present(*table))
        return invalid(columns_mismatch);
    if (auto valid = validate_table_configuration(*table); !valid)
        return std::unexpected(valid.error());
    auto widget = build_saved_widget<wr::PersistedTableWidget>(
        application::write_value<application::Record<wr::TableConfiguration>>(*table),
        {{"metrics", metrics_json(*table, channels, *columns)},
         {"sort", saved_sort(*table, *columns)}});
    if (!widget)
        return std::unexpected(widget.error());
    return tagged_widget("table", *widget);
}

}  // namespace kelvanor::desk::widget_construction
