// The steps every widget construction shares, the default settings of each kind, and the
// constructions of the kinds with one channel or none: value, histogram, track map and events.

#include "widgets/widget_construction.hpp"

#include <cmath>

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-application/settings/track_map_settings.hpp"
#include "kelvanor-desk/events/event_filter_checks.hpp"
#include "kelvanor-desk/page/structural/library_script_binding.hpp"
#include "telemetry-lib/scripting/session/aggregation_result_unit.hpp"

namespace kelvanor::desk::widget_construction {
namespace {

namespace plot = application::records::plot;
namespace ts = telemetry::scripting;

// The limit is also spelled out in check_histogram's message, so the two must change together.
constexpr std::uint64_t max_histogram_buckets = 512;

template <class T>
std::shared_ptr<const T> shared(T value) {
    return std::make_shared<const T>(std::move(value));
}

// Builds the aggregation that is saved with the widget, carrying the script's source and modules
// as well as its name. binding.script is dereferenced at once, so it must be set.
ts::SharedScriptedAggregation scripted_aggregation(const structural::LibraryBinding& binding) {
    const LibraryScript& script = *binding.script;
    ts::AggregationNumberArgs numbers;
    ts::AggregationChannelArgs channels;
    for (const auto& [name, argument] : binding.arguments) {
        // number() is null for a channel argument, and that alone decides which of the two maps
        // receives it.
        if (const double* number = argument.number())
            numbers.emplace(name, *number);
        else
            channels.emplace(name, *argument.channel());
    }
    ts::ScriptedAggregation saved;
    saved.name = shared(script.meta->name);
    saved.description = shared(script.meta->description);
    // A unit text that does not parse falls back to Value instead of failing the construction.
    saved.unit = ts::parse_aggregation_result_unit(script.meta->unit)
                     .value_or(ts::AggregationResultUnit::Value);
    saved.source = script.source;
    saved.file_name = shared(script.file_name);
    saved.args = shared(std::move(numbers));
    saved.channels = shared(std::move(channels));
    saved.modules = script.modules;
    return shared(std::move(saved));
}

// Both bounds must be finite even when they are automatic, but their order counts only when both
// are manual: 5 and 5 is refused then, and accepted as soon as either side is automatic.
bool finite_increasing(double minimum, double maximum, bool minimum_auto, bool maximum_auto) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return false;
    return minimum_auto || maximum_auto || minimum < maximum;
}

// Stops at the first failure, in the order label, bucket count, bounds, so a caller sees one
// message at a time.
std::expected<void, ApplicationError> check_histogram(const wr::HistogramSettings& settings) {
    if (auto label = application::validate_widget_label(settings.name); !label)
        return label;
    if (settings.buckets < 1 || settings.buckets > max_histogram_buckets)
        return invalid("Histogram buckets must be between 1 and 512.");
    if (!finite_increasing(settings.value_min, settings.value_max, settings.value_min_auto,
                           settings.value_max_auto))
        return invalid("Manual bounds must be finite and increasing.");
    return {};
}

}  // namespace

std::unexpected<ApplicationError> invalid(std::string_view message) {
    return std::unexpected(
        ApplicationError::make(application::ErrorCode::invalid_arguments, message));
}

// The range test relies on scripts being the highest event source; one added after it is refused
// until this bound moves.
std::expected<void, ApplicationError> check_event_source(const wr::PersistedEventsWidget& saved) {
    if (saved.filter.source > static_cast<std::uint8_t>(wr::EventSource::scripts))
        return invalid("Unknown event source.");
    return {};
}

// Both ends are inclusive, so 1 and 1 demands exactly one channel and 0 and 0 demands none. Two
// channels for a value widget give "value needs 1–1 channels, in the documented order."
std::expected<void, ApplicationError> check_channel_count(std::string_view kind, std::size_t count,
                                                          std::size_t minimum,
                                                          std::size_t maximum) {
    if (count >= minimum && count <= maximum)
        return {};
    return invalid(std::string(kind) + " needs " + std::to_string(minimum) + "\u2013" +
                   std::to_string(maximum) + " channels, in the documented order.");
}

// A built-in kind returns before the library is consulted, so only script settings can fail here,
// with the binding's own error.
std::expected<ss::SavedAggregation, ApplicationError> saved_aggregation(
    const wr::AggregationSetting& setting, const LibraryScripts& library) {
    if (const auto* kind = std::get_if<wr::AggregationKind>(&setting.value))
        return ss::SavedAggregation{*kind};
    const auto& script = std::get<ss::ScriptAggregationSetting>(setting.value);
    // Stays empty when the setting names no revision, which leaves the binding without one to
    // match.
    std::optional<std::string_view> revision;
    if (script.script_revision)
        revision = *script.script_revision;
    auto binding = structural::bind_library_script(script.script, revision, script.arguments,
                                                   ts::ScriptKind::Aggregation, library);
    if (!binding)
        return std::unexpected(binding.error());
    return ss::SavedAggregation{scripted_aggregation(*binding)};
}

bool same_aggregation(const wr::AggregationSetting& a, const wr::AggregationSetting& b) {
    const auto* first = std::get_if<ss::ScriptAggregationSetting>(&a.value);
    const auto* second = std::get_if<ss::ScriptAggregationSetting>(&b.value);
    // If just one side is a script, the pointers differ and the comparison stops before std::get,
    // which would throw on the script side. Only when both are null are the built-in kinds
    // compared.
    if (first == nullptr || second == nullptr)
        return first == second &&
               std::get<wr::AggregationKind>(a.value) == std::get<wr::AggregationKind>(b.value);
    if (first->script != second->script)
        return false;
    // A missing revision matches any other. Revision A equals none and none equals B, yet A
    // differs from B, so the result cannot be used to sort settings into groups.
    if (first->script_revision && second->script_revision &&
        *first->script_revision != *second->script_revision)
        return false;
    // A script setting is written as the flat reference record.
    return wr::AggregationSettingKind::write(a).value("arguments", Json()) ==
           wr::AggregationSettingKind::write(b).value("arguments", Json());
}

Json channel_json(const plot::PersistedTelemetryPlotChannel& channel) {
    return application::write_value<application::Record<plot::PersistedTelemetryPlotChannel>>(
        channel);
}

// ---- the kinds of one channel or none ----

Construction construct_value_widget(const Json& settings, WidgetChannels channels,
                                    const LibraryScripts& library) {
    // Must come before channels[0] is read below, which needs at least one channel.
    if (auto count = check_channel_count("value", channels.size(), 1, 1); !count)
        return std::unexpected(count.error());
    auto value = overlay_settings_object(default_value_settings(), settings, "widget_value");
    if (!value)
        return std::unexpected(value.error());
    // The label is checked after the overlay, so it is the merged name that counts, whether it
    // came from the defaults or the caller.
    if (auto label = application::validate_widget_label(value->name); !label)
        return std::unexpected(label.error());
    auto aggregation = saved_aggregation(value->aggregation, library);
    if (!aggregation)
        return std::unexpected(aggregation.error());
    // The extras are set after the settings, so the saved aggregation, with its script source,
    // replaces the "aggregation" member that the settings wrote as a mere reference.
    auto widget = build_saved_widget<wr::PersistedValueWidget>(
        application::write_value<application::Record<wr::ValueSettings>>(*value),
        {{"channel", channel_json(channels[0])},
         {"aggregation", ss::SavedAggregationKind::write(*aggregation)}});
    if (!widget)
        return std::unexpected(widget.error());
    // The result has the form {"type": "value", "widget": {...}}.
    return tagged_widget("value", *widget);
}

Construction construct_histogram_widget(const Json& settings, WidgetChannels channels,
                                        const LibraryScripts&) {
    if (auto count = check_channel_count("histogram", channels.size(), 1, 1); !count)
        return std::unexpected(count.error());
    auto histogram =
        overlay_settings_object(default_histogram_settings(), settings, "widget_histogram");
    if (!histogram)
        return std::unexpected(histogram.error());
    // Checks the merged settings, not just the caller's part: a caller that sets only value_min
    // has it compared with the default value_max when both bounds are manual.
    if (auto checked = check_histogram(*histogram); !checked)
        return std::unexpected(checked.error());
    // Here the settings' members are kept as written, and only the width and the channel are set
    // on top.
    auto widget = build_saved_widget<wr::PersistedHistogramWidget>(
        application::write_value<application::Record<wr::HistogramSettings>>(*histogram),
        {{"channel", channel_json(channels[0])}});
    if (!widget)
        return std::unexpected(widget.error());
    return tagged_widget("histogram", *widget);
}

Construction construct_track_map_widget(const Json& settings, WidgetChannels channels,
                                        const LibraryScripts&) {
    // Unlike value and histogram, zero channels is valid here, so the channel list may be empty
    // from this point on.
    if (auto count = check_channel_count("track_map", channels.size(), 0, 1); !count)
        return std::unexpected(count.error());
    auto map = overlay_settings_object(default_track_map_settings(), settings, "widget_track_map");
    if (!map)
        return std::unexpected(map.error());
    if (auto checked = application::validate_track_map_settings(*map); !checked)
        return std::unexpected(checked.error());
    // A map without a channel keeps a trace without one, which a later channel change fills.
    const plot::PersistedTelemetryPlotChannel placeholder = wr::empty_track_map_channel();
    // The choice between placeholder and channels[0] also keeps an empty list from being indexed.
    auto widget = build_saved_widget<wr::PersistedTrackMapWidget>(
        application::write_value<application::Record<wr::TrackMapSettings>>(*map),
        {{"channel", channel_json(channels.empty() ? placeholder : channels[0])}});
    if (!widget)
        return std::unexpected(widget.error());
    return tagged_widget("track_map", *widget);
}

// Takes no channels and no library script; the widget consists of its filter settings.
Construction construct_events_widget(const Json& settings, WidgetChannels channels,
                                     const LibraryScripts&) {
    if (auto count = check_channel_count("events", channels.size(), 0, 0); !count)
        return std::unexpected(count.error());
    auto events = overlay_settings_object(default_events_settings(), settings, "widget_events");
    if (!events)
        return std::unexpected(events.error());
    if (auto checked = validate_event_filter_alternatives(events->filters); !checked)
        return std::unexpected(checked.error());
    // Filled in directly because the settings belong under filter, while build_saved_widget would
    // write them flat beside the width. The width is therefore set here, to the same 1.0.
    wr::PersistedEventsWidget widget;
    widget.width = 1.0F;
    // The source is stored as a plain number, the form that check_event_source tests on a saved
    // widget.
    widget.filter = {.event = events->filters,
                     .scope = events->scope,
                     .source = static_cast<std::uint8_t>(events->source)};
    return tagged_widget("events", widget);
}

}  // namespace kelvanor::desk::widget_construction
