#pragma once
// Where the trace of one channel slot of a widget lives, for a staged change of that slot: the
// kinds that draw a slot with a trace of their own (the scatter's X and Y channels, the track
// map's channel, the stint's channels, the histogram's and the value's channel, a table's
// metric) take a trace
// prepared for it in place of theirs; the other kinds only take their new saved form. The widget
// keeps its identity and every other setting either way.

#include <cstdint>
#include <expected>
#include <memory>

#include "kelvanor-application/application_error.hpp"

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::widgets {

// What a trace prepared for the widget's slot reads: the environment of the widget's own view
// when it has one, so the trace can be installed there; else a new one of the app's.
std::shared_ptr<traces::TraceEnvironment> slot_trace_environment(const TelemetryWidget& widget,
                                                                 kui::App& app);

// Whether a trace prepared for the widget's slot keeps every sample's statistics while it
// computes its laps: the value, the histogram, the table and the stint count and aggregate them.
bool slot_trace_collects_statistics(const TelemetryWidget& widget);

// Whether the widget's view still draws, at the slot, the channel of identity `expected` that
// the change read, as the view's own trace there carries it (not as its saved form names it):
// conflict "The widget channel changed." when it does not, or when the view has no channel at
// that slot (an events widget has none at all).
std::expected<void, application::ApplicationError> check_slot_channel(
    const kui::Entity<TelemetryWidget>& widget, std::uint64_t slot,
    const application::Uuid& expected, const kui::App& app);

// Whether the widget's view has a channel at the slot to replace: invalid_arguments "Widget
// channel no longer exists." for a stint, track map, histogram, value or table slot it lacks. The
// other kinds answer through `check_slot_channel` alone.
std::expected<void, application::ApplicationError> check_slot_replaceable(
    const kui::Entity<TelemetryWidget>& widget, std::uint64_t slot, const kui::App& app);

// The widget takes `saved` in place, and the view that draws slot `slot` takes `prepared`; gives
// back the trace it displaced, or `prepared` itself when no view of the widget draws the slot.
traces::ChannelTrace install_slot_trace(
    const kui::Entity<TelemetryWidget>& widget,
    application::records::workspace_document::PersistedTelemetryWidget saved, std::uint64_t slot,
    traces::ChannelTrace prepared, kui::App& app);

}  // namespace kelvanor::desk::widgets
