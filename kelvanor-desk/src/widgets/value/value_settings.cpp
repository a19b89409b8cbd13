/*
 * Reads a value widget's name and aggregation out as settings, and applies such settings back to
 * the saved widget. An aggregation setting names a script without its source, so applying one
 * needs either an aggregation already bound by the caller or a match with the widget's current
 * one.
 */
#include "kelvanor-desk/widgets/value/value_settings.hpp"

#include <fmt/format.h>

#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "widgets/widget_construction.hpp"

namespace kelvanor::desk {

namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;

// A built-in as itself; a script only when it names the widget's current aggregation, which it
// then keeps whole (a setting alone does not carry the script's source).
std::expected<ss::SavedAggregation, ApplicationError> resolved_aggregation(
    const ss::AggregationSetting& setting, const ss::SavedAggregation& current) {
    if (const auto* kind = std::get_if<wr::AggregationKind>(&setting.value))
        return ss::SavedAggregation{*kind};
    if (widget_construction::same_aggregation(setting, aggregation_setting_of(current)))
        return current;
    return std::unexpected(ApplicationError::make(
        ErrorCode::invalid_arguments,
        fmt::format("Aggregation script '{}' is not resolved against the script library.",
                    std::get<ss::ScriptAggregationSetting>(setting.value).script)));
}

}  // namespace

wr::ValueSettings value_settings_of(const wr::PersistedValueWidget& saved) {
    return {.name = saved.name, .aggregation = aggregation_setting_of(saved.aggregation)};
}

// A non-null `bound` wins: it is copied in and settings.aggregation is not looked at. With null, a
// script other than the widget's current one gives an error.
std::expected<void, ApplicationError> apply_value_settings(wr::PersistedValueWidget& saved,
                                                           const wr::ValueSettings& settings,
                                                           const ss::SavedAggregation* bound) {
    if (auto label = application::validate_widget_label(settings.name); !label)
        return label;
    auto aggregation = bound ? std::expected<ss::SavedAggregation, ApplicationError>(*bound)
                             : resolved_aggregation(settings.aggregation, saved.aggregation);
    if (!aggregation)
        return std::unexpected(aggregation.error());
    // Nothing is written until both the label and the aggregation have passed, so an error leaves
    // the widget as it was.
    saved.name = settings.name;
    saved.aggregation = std::move(*aggregation);
    return {};
}

}  // namespace kelvanor::desk
