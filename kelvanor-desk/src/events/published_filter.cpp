/*
 * Rewrites the filter of each events widget in an already written telemetry row so that its keys
 * come out as scope, source, event. The typed row tells which widgets are events widgets, and the
 * JSON list is walked by the same index, so both arguments must describe the same row in the same
 * order.
 */
#include "kelvanor-desk/events/published_filter.hpp"

#include <array>
#include <string_view>

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk {

namespace saved = application::records::workspace_document;
namespace wr = application::records::widgets;

namespace {

constexpr std::string_view filter_key = "filter";
constexpr std::array<std::string_view, 3> published_filter_keys = {"scope", "source", "event"};

}  // namespace

void write_published_filter(const wr::Filter& filter, application::Json& widget) {
    // Each value as the saved documents write it; only the order of the keys differs.
    application::Json written = application::write_value<application::Record<wr::Filter>>(filter);
    application::Json published = application::Json::object();
    // Only the listed keys are carried over, so a new filter field is not published until its key
    // joins the list.
    for (const std::string_view key : published_filter_keys)
        published[std::string(key)] = std::move(written[std::string(key)]);
    widget[std::string(filter_key)] = std::move(published);
}

void publish_events_filters(const saved::PersistedTelemetryRow& row, application::Json& written) {
    const auto* widgets = std::get_if<saved::PersistedTelemetryWidgetRow>(&row.value);
    if (widgets == nullptr)
        return;
    application::Json& listed = written["row"]["widgets"];
    // The shorter list bounds the walk: 3 widgets with 2 written entries visit indexes 0 and 1.
    for (std::size_t i = 0; i < widgets->widgets.size() && i < listed.size(); ++i)
        if (const auto* events = std::get_if<wr::PersistedEventsWidget>(&widgets->widgets[i].value))
            write_published_filter(events->filter, listed[i]["widget"]);
}

}  // namespace kelvanor::desk
