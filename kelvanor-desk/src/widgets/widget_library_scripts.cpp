#include "kelvanor-desk/widgets/widget_library_scripts.hpp"

#include <string>
#include <variant>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk-model/state/workspace_history.hpp"
#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace wd = application::records::workspace_document;
using application::Json;
using SavedWidget = application::AdjacentEnum<wd::PersistedTelemetryWidget>;

// Takes the library's version of `aggregation` when there is a newer one; true when it did.
bool follow(application::records::script_settings::SavedAggregation& aggregation,
            const kui::App& app) {
    auto fresh = refreshed_aggregation(aggregation, app);
    if (!fresh)
        return false;
    aggregation = std::move(*fresh);
    return true;
}

// The widget record of a saved row's widgets, as the page's record writes them: the widget
// kind's tag and the widget under "widget".
std::optional<Json> widget_record_following(const Json& record, const std::string& id,
                                            const kui::App& app) {
    const auto content = record.find("widget");
    if (content == record.end() || !content->is_object())
        return std::nullopt;
    const auto found = content->find("id");
    if (found == content->end() || !found->is_string() ||
        found->get_ref<const std::string&>() != id)
        return std::nullopt;
    auto widget = application::read_value<SavedWidget>(Json(record));
    if (!widget)
        return std::nullopt;  // a record the page would not read either is left to its reader
    const bool changed = std::visit(
        [&](auto& saved) {
            using T = std::decay_t<decltype(saved)>;
            std::optional<T> followed;
            if constexpr (std::is_same_v<T, wr::PersistedValueWidget>)
                followed = value_widget_following_library(saved, app);
            else if constexpr (std::is_same_v<T, wr::PersistedTableWidget>)
                followed = table_widget_following_library(saved, app);
            else if constexpr (std::is_same_v<T, wr::PersistedStintWidget>)
                followed = stint_widget_following_library(saved, app);
            if (followed)
                saved = std::move(*followed);
            return followed.has_value();
        },
        widget->value);
    if (!changed)
        return std::nullopt;
    return application::write_value<SavedWidget>(*widget);
}

// Rewrites the widget in a list of saved rows, in place; true when it changed.
bool follow_in_rows(Json& rows, const std::string& id, const kui::App& app) {
    if (!rows.is_array())
        return false;
    bool changed = false;
    for (Json& row : rows) {
        const auto content = row.find("row");
        if (!row.is_object() || row.value("type", "") != "widgets" || content == row.end())
            continue;
        const auto widgets = content->find("widgets");
        if (widgets == content->end() || !widgets->is_array())
            continue;
        for (Json& widget : *widgets)
            if (auto followed = widget_record_following(widget, id, app)) {
                widget = std::move(*followed);
                changed = true;
            }
    }
    return changed;
}

// A page record with the widget following the library, in its rows and its side column's rows;
// none when the page does not hold it or it did not change.
std::optional<Json> page_record_following(const Json& page, const std::string& id,
                                          const kui::App& app) {
    Json record = page;
    bool changed = false;
    if (const auto rows = record.find("rows"); rows != record.end())
        changed = follow_in_rows(*rows, id, app) || changed;
    if (const auto column = record.find("column"); column != record.end() && column->is_object())
        if (const auto rows = column->find("rows"); rows != column->end())
            changed = follow_in_rows(*rows, id, app) || changed;
    return changed ? std::optional(std::move(record)) : std::nullopt;
}

}  // namespace

std::optional<wr::PersistedValueWidget> value_widget_following_library(
    const wr::PersistedValueWidget& saved, const kui::App& app) {
    wr::PersistedValueWidget followed = saved;
    return follow(followed.aggregation, app) ? std::optional(std::move(followed)) : std::nullopt;
}

std::optional<wr::PersistedTableWidget> table_widget_following_library(
    const wr::PersistedTableWidget& saved, const kui::App& app) {
    wr::PersistedTableWidget followed = saved;
    bool changed = false;
    for (auto& metric : followed.metrics)
        for (auto& aggregation : metric.aggregations)
            changed = follow(aggregation, app) || changed;
    if (followed.sort)
        if (auto* metric = std::get_if<wr::SavedMetricSortColumn>(&followed.sort->column.value))
            changed = follow(metric->aggregation, app) || changed;
    return changed ? std::optional(std::move(followed)) : std::nullopt;
}

std::optional<wr::PersistedStintWidget> stint_widget_following_library(
    const wr::PersistedStintWidget& saved, const kui::App& app) {
    wr::PersistedStintWidget followed = saved;
    bool changed = false;
    for (auto& axis : followed.axes)
        for (auto& channel : axis.channels)
            changed = follow(channel.value, app) || changed;
    return changed ? std::optional(std::move(followed)) : std::nullopt;
}

void widget_follows_library_in_history(const application::Uuid& widget, kui::App& app) {
    const std::string id = widget.to_string();  // as the widget's record writes it
    History::rewrite_pages(app,
                           [&](const Json& page) { return page_record_following(page, id, app); });
}

}  // namespace kelvanor::desk
