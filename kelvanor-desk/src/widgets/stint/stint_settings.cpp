/*
 * Checks a stint's editable settings and writes them into its saved JSON. Settings are read from
 * the saved widget, validated, and have their aggregation scripts bound to the library before they
 * are applied. Axes and channels are matched by position alone throughout, so the settings must
 * have the same shape as the saved widget they are applied to.
 */
#include "kelvanor-desk/widgets/stint/stint_settings.hpp"

#include <fmt/format.h>

#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "widgets/widget_construction.hpp"

namespace kelvanor::desk {

namespace {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;
namespace plot = application::records::plot;
using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// The error text in `validate_stint_settings` spells out both limits in words, so change them
// together.
constexpr std::size_t max_stint_axes = 4;
constexpr std::size_t max_stint_channels = 8;
constexpr const char* counts_changed =
    "The stint's axes or channels changed. Read its settings again.";

std::unexpected<ApplicationError> fail(ErrorCode code, std::string_view message) {
    return std::unexpected(ApplicationError::make(code, message));
}

// A saved channel's `value`; `mean` when it is missing or cannot be read.
ss::SavedAggregation saved_value_or_mean(const Json& channel) {
    if (channel.is_object() && channel.contains("value")) {
        auto read = application::read_value<ss::SavedAggregationKind>(Json(channel["value"]));
        if (read)
            return *read;
    }
    return {wr::AggregationKind::mean};
}

}  // namespace

std::expected<void, ApplicationError> validate_stint_settings(const StintSettings& settings) {
    if (auto label = application::validate_widget_label(settings.name); !label)
        return label;
    // The channel limit counts across all axes: four axes with two channels each just fit, and a
    // ninth channel is refused on whichever axis it sits.
    std::size_t values = 0;
    for (const auto& axis : settings.axes)
        values += axis.values.size();
    if (settings.axes.size() > max_stint_axes || values > max_stint_channels)
        return fail(ErrorCode::invalid_arguments,
                    "A stint has at most four axes and eight channels.");
    for (const auto& axis : settings.axes) {
        if (auto checked = plot::validate_axis_settings(axis.axis); !checked)
            return checked;
        for (const auto& value : axis.values) {
            // Only built-in kinds are tested here; a script passes this check and is dealt with
            // when scripts are bound.
            const auto* kind = std::get_if<wr::AggregationKind>(&value.value);
            if (kind && *kind == wr::AggregationKind::current)
                return fail(ErrorCode::invalid_arguments,
                            "A lap's value aggregates the lap; current is not one.");
        }
    }
    return {};
}

// Only the aggregation of each channel is carried over, not which channel it is. Order is
// therefore the sole link back to the saved channels, and an axis without channels must keep its
// empty entry.
StintSettings stint_settings_of(const PersistedStintWidget& saved) {
    StintSettings settings{
        .name = saved.name, .show = saved.show, .color_by = saved.color_by, .axes = {}};
    for (const auto& axis : saved.axes) {
        wr::StintAxisSettings written{.axis = axis.axis, .values = {}};
        for (const auto& channel : axis.channels)
            written.values.push_back(aggregation_setting_of(channel.value));
        settings.axes.push_back(std::move(written));
    }
    return settings;
}

std::expected<AggregationScriptBindings, ApplicationError> check_stint_setting_scripts(
    const StintSettings& settings, const StintSettings* previous, const LibraryScripts& library) {
    // One group per axis, one entry per channel, which is the (axis, channel) indexing that
    // `binding_at` is later called with.
    const auto values = [](const StintSettings& s) {
        AggregationSettingGroups groups;
        for (const auto& axis : s.axes)
            groups.push_back(axis.values);
        return groups;
    };
    // Held in a local so that the pointer passed below stays valid for the whole call. Without
    // previous settings a null pointer is passed rather than empty groups.
    const AggregationSettingGroups before =
        previous ? values(*previous) : AggregationSettingGroups{};
    return bind_new_aggregation_scripts(values(settings), previous ? &before : nullptr, library);
}

// The order decides the result: a built-in kind needs no lookup, then a bound script wins over the
// saved one. A script with no binding is accepted only if it equals the saved aggregation, which
// is then kept as it is. This lets a rename go through without binding an untouched script again.
std::expected<ss::SavedAggregation, ApplicationError> resolve_stint_lap_value(
    const ss::AggregationSetting& setting, const ss::SavedAggregation& current,
    const ss::SavedAggregation* bound) {
    if (const auto* kind = std::get_if<wr::AggregationKind>(&setting.value))
        return ss::SavedAggregation{*kind};
    if (bound)
        return *bound;
    if (widget_construction::same_aggregation(setting, aggregation_setting_of(current)))
        return current;
    return fail(ErrorCode::invalid_arguments,
                fmt::format("Aggregation script '{}' is not resolved against the script library.",
                            std::get<ss::ScriptAggregationSetting>(setting.value).script));
}

// `saved` is edited in place as the loop advances, so after an error it can already hold new
// values for earlier channels and must not be stored. Only counts are compared here; limits and
// labels are the job of `validate_stint_settings`.
std::expected<void, ApplicationError> apply_stint_settings_to_saved_widget(
    Json& saved, const StintSettings& settings, const AggregationScriptBindings& bindings) {
    Json& axes = saved["axes"];
    if (!axes.is_array() || axes.size() != settings.axes.size())
        return fail(ErrorCode::conflict, counts_changed);
    for (std::size_t a = 0; a < settings.axes.size(); ++a) {
        Json& channels = axes[a]["channels"];
        const auto& values = settings.axes[a].values;
        if (!channels.is_array() || channels.size() != values.size())
            return fail(ErrorCode::conflict, counts_changed);
        for (std::size_t c = 0; c < values.size(); ++c) {
            // The saved value has to be read before it is overwritten below, since an unchanged
            // script is resolved from it. If it cannot be read, `mean` stands in, and an unbound
            // script then fails.
            auto value = resolve_stint_lap_value(values[c], saved_value_or_mean(channels[c]),
                                                 binding_at(bindings, a, c));
            if (!value)
                return std::unexpected(value.error());
            // Just this key is replaced, so the channel's other saved fields survive. The axis
            // settings below are replaced as a whole.
            channels[c]["value"] = ss::SavedAggregationKind::write(*value);
        }
        axes[a]["axis"] = application::write_value<application::Record<plot::AxisSettings>>(
            settings.axes[a].axis);
    }
    saved["name"] = settings.name;
    // A value other than `per_lap` is written as "trace", so a new mode needs its own branch here;
    // `color_by` works the same way with "outing".
    saved["show"] = settings.show == wr::StintShow::per_lap ? "per_lap" : "trace";
    saved.erase("laps");
    saved["color_by"] = settings.color_by == wr::ColorBy::lap ? "lap" : "outing";
    return {};
}

}  // namespace kelvanor::desk
