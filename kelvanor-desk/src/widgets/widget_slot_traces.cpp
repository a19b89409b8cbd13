/*
 * Connects the trace slots of a widget to the view that draws them: which environment a slot's
 * trace runs in, whether it collects statistics, whether the slot still holds the expected
 * channel, and how a prepared trace is put in its place. The view type is found by downcasting the
 * widget's content, and a widget without content passes the checks. Installing moves the prepared
 * trace into the view, then stores the new saved record in the widget, and gives the caller back
 * the trace that is left over.
 */
#include "kelvanor-desk/widgets/widget_slot_traces.hpp"

#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"

namespace kelvanor::desk::widgets {

namespace saved_docs = application::records::workspace_document;

// The first downcast that succeeds decides. A widget without content, or with a view of a type not
// tried here, gets a newly made environment on each call, so two calls for it do not share one.
std::shared_ptr<traces::TraceEnvironment> slot_trace_environment(const TelemetryWidget& widget,
                                                                 kui::App& app) {
    if (widget.content) {
        if (auto scatter = widget.content->downcast<ScatterView>())
            return scatter->read(app).trace_environment();
        if (auto map = widget.content->downcast<TrackMapView>())
            return map->read(app).trace_environment();
        if (auto stint = widget.content->downcast<StintView>())
            return stint->read(app).trace_environment();
        if (auto histogram = widget.content->downcast<HistogramView>())
            return histogram->read(app).trace_environment();
        if (auto table = widget.content->downcast<TableView>())
            return table->read(app).trace_environment();
        if (auto value = widget.content->downcast<ValueWidgetView>())
            return value->read(app).trace_environment();
    }
    return std::make_shared<traces::AppTraceEnvironment>(app);
}

// Decided from the saved record and not from the view, so it also answers for a widget that has no
// content yet. Scatter and track map widgets answer false, as does any kind not named here.
bool slot_trace_collects_statistics(const TelemetryWidget& widget) {
    return std::holds_alternative<saved_docs::PersistedValueWidget>(widget.saved.value) ||
           std::holds_alternative<saved_docs::PersistedHistogramWidget>(widget.saved.value) ||
           std::holds_alternative<saved_docs::PersistedTableWidget>(widget.saved.value) ||
           std::holds_alternative<saved_docs::PersistedStintWidget>(widget.saved.value);
}

namespace {

// The identity of the trace the view of a one-trace kind, or a scatter, draws at the slot; none
// for a slot it does not have.
std::optional<std::array<std::uint8_t, 16>> view_slot_channel(const kui::AnyView& content,
                                                              std::uint64_t slot,
                                                              const kui::App& app) {
    // Scatter goes before the slot test because it is the view here that can answer for slots
    // above 0; the views below draw one trace, and any slot but 0 has no identity.
    if (auto scatter = content.downcast<ScatterView>())
        return scatter->read(app).slot_trace_identity(slot);
    if (slot != 0)
        return std::nullopt;
    if (auto map = content.downcast<TrackMapView>())
        return map->read(app).trace_identity();
    if (auto histogram = content.downcast<HistogramView>())
        return histogram->read(app).trace_identity();
    if (auto value = content.downcast<ValueWidgetView>())
        return value->read(app).trace_identity();
    // Stint and table views would end up here as well, but check_slot_channel sends them to their
    // own comparison before it calls this function.
    return std::nullopt;
}

std::expected<void, application::ApplicationError> same_channel(
    const std::optional<std::array<std::uint8_t, 16>>& held, const application::Uuid& expected) {
    // A slot without a trace is a conflict too, the same as one that holds another channel: an
    // expected channel can't be confirmed by nothing.
    if (!held || *held != expected.bytes)
        return std::unexpected(application::ApplicationError::make(application::ErrorCode::conflict,
                                                                   "The widget channel changed."));
    return {};
}

// The view's own trace for the slot takes the prepared one; none when the view has no trace
// for it.
std::optional<traces::ChannelTrace> install_in_view(
    const kui::AnyView& content, const saved_docs::PersistedTelemetryWidget& saved,
    std::uint64_t slot, traces::ChannelTrace& prepared, kui::App& app) {
    std::optional<traces::ChannelTrace> displaced;
    // The saved record picks the branch, and the downcast then has to find the matching view. When
    // the two disagree, for example a scatter record over a table view, no lambda runs and
    // prepared is left as it came.
    if (const auto* scatter = std::get_if<saved_docs::SavedScatterWidget>(&saved.value)) {
        if (auto view = content.downcast<ScatterView>())
            app.update(*view, [&](ScatterView& v, kui::Context<ScatterView>& cx) {
                // The move happens only inside the update, once a view has been found. The caller
                // relies on this, since it hands prepared back when nothing was displaced.
                displaced = v.install_slot_trace(*scatter, slot, std::move(prepared), cx);
            });
    } else if (const auto* stint = std::get_if<saved_docs::PersistedStintWidget>(&saved.value)) {
        if (auto view = content.downcast<StintView>())
            app.update(*view, [&](StintView& v, kui::Context<StintView>& cx) {
                displaced = v.install_slot_trace(*stint, slot, std::move(prepared), cx);
            });
    } else if (const auto* map = std::get_if<saved_docs::PersistedTrackMapWidget>(&saved.value)) {
        // A one-trace view is offered slot 0 only; for any other slot the trace stays with the
        // caller.
        if (auto view = content.downcast<TrackMapView>(); view && slot == 0)
            app.update(*view, [&](TrackMapView& v, kui::Context<TrackMapView>& cx) {
                displaced = v.install_channel_trace(*map, std::move(prepared), cx);
            });
    } else if (const auto* histogram =
                   std::get_if<saved_docs::PersistedHistogramWidget>(&saved.value)) {
        if (auto view = content.downcast<HistogramView>(); view && slot == 0)
            app.update(*view, [&](HistogramView& v, kui::Context<HistogramView>& cx) {
                displaced = v.install_channel_trace(*histogram, std::move(prepared), cx);
            });
    } else if (const auto* value = std::get_if<saved_docs::PersistedValueWidget>(&saved.value)) {
        if (auto view = content.downcast<ValueWidgetView>(); view && slot == 0)
            app.update(*view, [&](ValueWidgetView& v, kui::Context<ValueWidgetView>& cx) {
                displaced = v.install_channel_trace(*value, std::move(prepared), cx);
            });
    } else if (const auto* table = std::get_if<saved_docs::PersistedTableWidget>(&saved.value)) {
        // A slot past the last metric is the table's refusal, which the change met when it
        // was resolved; the offered trace then stays the caller's to close.
        auto view = content.downcast<TableView>();
        // The slot must exist both in the new record and in the one the view still holds. With 3
        // metrics in the new record and 2 in the view, slot 2 is skipped and prepared is not moved
        // from.
        if (view && slot < table->metrics.size() && slot < view->read(app).saved().metrics.size())
            app.update(*view, [&](TableView& v, kui::Context<TableView>& cx) {
                displaced = *v.replace_channel_trace(*table, slot, std::move(prepared), cx);
            });
    }
    return displaced;
}

}  // namespace

// Passes when the slot holds the expected channel or the widget has no content to disagree with.
// Stint and table views compare for themselves; for the others the identity of the drawn trace is
// compared byte for byte.
std::expected<void, application::ApplicationError> check_slot_channel(
    const kui::Entity<TelemetryWidget>& widget, std::uint64_t slot,
    const application::Uuid& expected, const kui::App& app) {
    const auto& content = widget.read(app).content;
    if (!content)
        return {};
    if (auto stint = content->downcast<StintView>())
        return stint->read(app).check_slot_channel(slot, expected);
    if (auto table = content->downcast<TableView>())
        return table->read(app).check_slot_channel(slot, expected);
    return same_channel(view_slot_channel(*content, slot, app), expected);
}

std::expected<void, application::ApplicationError> check_slot_replaceable(
    const kui::Entity<TelemetryWidget>& widget, std::uint64_t slot, const kui::App& app) {
    const auto& content = widget.read(app).content;
    if (!content)
        return {};
    // Starts as true, so a view that no branch below names, a scatter for one, is not refused
    // here.
    bool held = true;
    if (auto stint = content->downcast<StintView>())
        held = stint->read(app).has_slot(slot);
    else if (content->downcast<TrackMapView>() || content->downcast<HistogramView>() ||
             content->downcast<ValueWidgetView>())
        held = slot == 0;
    else if (auto table = content->downcast<TableView>())
        held = slot < table->read(app).saved().metrics.size();
    if (!held)
        return std::unexpected(application::ApplicationError::make(
            application::ErrorCode::invalid_arguments, "Widget channel no longer exists."));
    return {};
}

// The caller owns the returned trace, which is the displaced one, or prepared itself when no view
// took it. Callers must not drop the result as if it were always the old trace.
traces::ChannelTrace install_slot_trace(const kui::Entity<TelemetryWidget>& widget,
                                        saved_docs::PersistedTelemetryWidget saved,
                                        std::uint64_t slot, traces::ChannelTrace prepared,
                                        kui::App& app) {
    std::optional<traces::ChannelTrace> displaced;
    // This has to come before the update below, which moves saved away while install_in_view still
    // reads it to choose the view.
    if (const auto& content = widget.read(app).content)
        displaced = install_in_view(*content, saved, slot, prepared, app);
    // The record is stored and observers are notified even when no view took the trace, so a
    // widget without content still gets its new settings.
    app.update(widget, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
        w.saved = std::move(saved);
        cx.notify();
    });
    return displaced ? std::move(*displaced) : std::move(prepared);
}

}  // namespace kelvanor::desk::widgets
