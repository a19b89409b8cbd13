#pragma once
// What the seven widget constructions share, and each kind's construction. Every function is a
// pure transformation of its arguments; the only outside input is the fresh widget identity.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-application/records/widgets/widget_setting_defaults.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"
#include "kelvanor-desk/widgets/settings_overlay.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"

namespace kelvanor::desk::widget_construction {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;

std::unexpected<ApplicationError> invalid(std::string_view message);

// The saved filter names its event source by number; only the sources the events view knows
// build a widget (a later version may save one this version cannot show): "Unknown event
// source." for another.
std::expected<void, ApplicationError> check_event_source(const wr::PersistedEventsWidget& saved);

// "{kind} needs {min}–{max} channels, in the documented order."
std::expected<void, ApplicationError> check_channel_count(std::string_view kind, std::size_t count,
                                                          std::size_t minimum, std::size_t maximum);

// A built-in aggregation as itself; a library aggregation script bound against the library and
// kept whole with its source.
std::expected<ss::SavedAggregation, ApplicationError> saved_aggregation(
    const wr::AggregationSetting& setting, const LibraryScripts& library);

// Built-ins equal by name; scripts by path and arguments, and by revision when both name one.
bool same_aggregation(const wr::AggregationSetting& a, const wr::AggregationSetting& b);

using ExtraMembers = std::vector<std::pair<std::string_view, Json>>;

// The settings written as an object, width 1.0 and the extras set in order, read as the saved
// widget W (which gives it a fresh identity).
template <class W>
std::expected<W, ApplicationError> build_saved_widget(Json settings, const ExtraMembers& extras) {
    settings["width"] = 1.0;
    for (const auto& [name, value] : extras)
        settings[std::string(name)] = value;
    auto widget = application::read_value<application::Record<W>>(std::move(settings));
    if (!widget)
        return invalid(widget.error());
    return std::move(*widget);
}

// A saved widget record W as its kind reads it; the reader's message on failure.
template <class W>
std::expected<W, ApplicationError> read_saved_widget(const Json& saved) {
    auto read = application::read_value<application::Record<W>>(Json(saved));
    if (!read)
        return invalid(read.error());
    return std::move(*read);
}

template <class W>
Json tagged_widget(std::string_view kind, const W& widget) {
    Json result = Json::object();
    result["type"] = kind;
    result["widget"] = application::write_value<application::Record<W>>(widget);
    return result;
}

Json channel_json(const application::records::plot::PersistedTelemetryPlotChannel& channel);

// The default settings each kind starts from, as the catalogue publishes them.
using wr::default_events_settings;
using wr::default_histogram_settings;
using wr::default_scatter_settings;
using wr::default_stint_settings;
using wr::default_table_settings;
using wr::default_track_map_settings;
using wr::default_value_settings;

// A scatter's settings hold its invariants: bounds, point styling, axes (at most four Y axes,
// an X axis that is not logarithmic).
std::expected<void, ApplicationError> check_scatter(const wr::ScatterSettings& settings);

using Construction = std::expected<Json, ApplicationError>;
Construction construct_value_widget(const Json& settings, WidgetChannels channels,
                                    const LibraryScripts& library);
Construction construct_table_widget(const Json& settings, WidgetChannels channels,
                                    const LibraryScripts& library);
Construction construct_histogram_widget(const Json& settings, WidgetChannels channels,
                                        const LibraryScripts& library);
Construction construct_scatter_widget(const Json& settings, WidgetChannels channels,
                                      const LibraryScripts& library);
Construction construct_track_map_widget(const Json& settings, WidgetChannels channels,
                                        const LibraryScripts& library);
Construction construct_stint_widget(const Json& settings, WidgetChannels channels,
                                    const LibraryScripts& library);
Construction construct_events_widget(const Json& settings, WidgetChannels channels,
                                     const LibraryScripts& library);

}  // namespace kelvanor::desk::widget_construction
