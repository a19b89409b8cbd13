/*
 * Keeps a page's detector results in step with what they were computed from. Changes reach the
 * state through its observers and through sync_page_event_config, and end in one of two ways: a
 * restamp, which makes a new look at the inputs due, or an invalidation, which also raises the
 * generation and puts an empty results list in place. The generation is how work begun earlier is
 * recognised as outdated when it comes back. start_preparation_if_due is the gate through which a
 * preparation job starts.
 */
#include "kelvanor-desk/events/page_events.hpp"

#include <tuple>
#include <utility>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/events/detector_run_laps.hpp"
#include "kelvanor-desk/events/page_events_preparation.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"

namespace kelvanor::desk {

namespace saved = application::records::workspace_document;

namespace {

// Large replaced data is dropped on the background executor, never on the UI thread.
template <class T>
void release_in_background(T value, kui::App& app) {
    // The body does nothing: the value is destroyed along with the closure that owns it. For a
    // shared handle this gives up one hold, and the data goes only if it was the last.
    app.background().run([held = std::move(value)]() mutable { (void)held; });
}

// Moving the stamp to now ends any waiting time a finished preparation had set, and the
// notification brings the drawing. The generation stays, so stored results remain and running
// detectors can still deliver.
void restamp(PageEvents& state, kui::Context<PageEvents>& cx) {
    state.stamp = cx.app().clock().now();
    cx.notify();
}

// Laps joining or leaving the selection, or moving by their offsets, are looked at again by the
// next preparation (their shifts are run inputs); a new reference lap changes what every
// detector that reads it produced. Colours, the highlight and the full-screen lap change nothing.
void on_page_events_selection_event(PageEvents& state, SelectedLapsEvent event,
                                    kui::Context<PageEvents>& cx) {
    switch (event) {
        case SelectedLapsEvent::Replaced:
        case SelectedLapsEvent::Added:
        case SelectedLapsEvent::Removed:
        case SelectedLapsEvent::OffsetChanged:
            restamp(state, cx);
            return;
        case SelectedLapsEvent::ReferenceChanged:
            if (any_detector_reads_reference_lap(state.prepared))
                state.invalidate_results(cx);
            else
                restamp(state, cx);
            return;
        case SelectedLapsEvent::ColorChanged:
        case SelectedLapsEvent::FullscreenChanged:
        case SelectedLapsEvent::HighlightChanged:
            return;
    }
}

// A lap replaced whole or rebuilt invalidates the results; a lap that grew or moved its end is
// looked at again.
void on_page_events_lap_data_update(PageEvents& state, const LapDataUpdate& update,
                                    kui::Context<PageEvents>& cx) {
    if (update.range.kind == 2 || update.range.kind == 4)
        state.invalidate_results(cx);
    else
        restamp(state, cx);
}

// Another x axis invalidates the page's events whatever its detectors read: they run again over
// the new axis.
void on_page_events_cursor_event(PageEvents& state, CursorEvent event,
                                 kui::Context<PageEvents>& cx) {
    if (event == CursorEvent::AxisChanged)
        state.invalidate_results(cx);
}

// Compares the detectors in their written form, so only fields declared in the spec count.
bool same_detectors(const saved::PageEventConfig& a, const saved::PageEventConfig& b) {
    const auto write = [](const saved::PageEventConfig& config) {
        application::Json out = application::Json::object();
        application::write_declared_fields(saved::PageEventConfig::spec(), config, out);
        return out["detectors"];
    };
    return write(a) == write(b);
}

// Covers every declared field, the detectors included, not just the markers. It is therefore the
// wider test: when the detectors differ, this reports a difference too.
bool same_markers(const saved::PageEventConfig& a, const saved::PageEventConfig& b) {
    application::Json out_a = application::Json::object();
    application::Json out_b = application::Json::object();
    application::write_declared_fields(saved::PageEventConfig::spec(), a, out_a);
    application::write_declared_fields(saved::PageEventConfig::spec(), b, out_b);
    return out_a == out_b;
}

}  // namespace

// Two null lists are equal and a null one differs from any other. Separate lists are compared by
// content, so preparing the same detectors again doesn't discard their results.
bool same_prepared_detectors(const PreparedDetectors& a, const PreparedDetectors& b) {
    if (a == b)
        return true;
    return a && b && *a == *b;
}

// A preparation job holds the old list and generation, and ends at its next step when it finds
// either replaced. Clearing pending lets preparations start again after reset_results.
void PageEvents::invalidate_results(kui::Context<PageEvents>& cx) {
    generation += 1;
    pending = false;
    stamp = cx.app().clock().now();
    // The detectors stay prepared: the next pass finds the same ones, so it neither resolves
    // their scripts again nor invalidates a second time.
    release_in_background(std::exchange(results, std::make_shared<DetectorResults>()), cx.app());
    cx.notify();
}

// Unlike invalidate_results, this leaves pending set, which stops new preparations and keeps
// finished runs from being stored until an invalidation clears it. Dropping last_inputs as well
// means the next job can't take its inputs for unchanged and must request the detectors again.
void PageEvents::reset_results(kui::Context<PageEvents>& cx) {
    generation += 1;
    pending = true;
    release_in_background(
        std::make_tuple(std::exchange(results, std::make_shared<DetectorResults>()),
                        std::exchange(prepared, nullptr), std::exchange(last_inputs, std::nullopt)),
        cx.app());
    cx.notify();
}

// Even without an invalidation the new handle ends a job under way, because the job compares
// configurations by handle. The results stay in that case.
void PageEvents::set_configuration(PageEventConfigHandle replacement, bool invalidate,
                                   kui::Context<PageEvents>& cx) {
    release_in_background(std::exchange(configuration, std::move(replacement)), cx.app());
    if (invalidate)
        invalidate_results(cx);
    else
        cx.notify();
}

// Settings are compared by handle, so an equal copy counts as a change. The results aren't dropped
// at once: the next preparation resolves the scripts anew and invalidates only if the detectors
// come out different.
void PageEvents::set_script_settings(
    std::shared_ptr<const telemetry::scripting::ScriptSettings> replacement,
    kui::Context<PageEvents>& cx) {
    if (replacement == settings)
        return;
    release_in_background(std::exchange(settings, std::move(replacement)), cx.app());
    restamp(*this, cx);
}

std::vector<EventSource> PageEvents::sources(const kui::App& app) const {
    return list_event_sources(loaded_outing_events(app), *results);
}

// The stamp is the earliest time for the next job: with a stamp of 10 s this is false at 9 s and
// true at 10 s. The configuration is read without a null test, so the state must hold one.
bool preparation_due(const PageEvents& state, kui::Instant now) {
    return !state.started && !state.pending && !state.configuration->detectors.empty() &&
           now >= state.stamp;
}

// Only globals that exist at this moment are observed; one installed later isn't picked up by this
// page.
kui::Entity<PageEvents> create_page_events(kui::App& app) {
    return app.new_entity<PageEvents>([&](kui::Context<PageEvents>& cx) {
        PageEvents state;
        state.stamp = app.clock().now();
        // The detectors' results and prepared inputs go to a background thread with the page.
        release_caches_in_background(cx, [](PageEvents& held) {
            // The results are swapped for an empty list and not for null, since sources()
            // dereferences them.
            return std::make_tuple(std::exchange(held.results, std::make_shared<DetectorResults>()),
                                   std::exchange(held.prepared, {}));
        });
        if (const auto panel = files_panel(app))
            state.observers.push_back(
                cx.observe(*panel, [](PageEvents& self, const kui::Entity<FilesPanel>&,
                                      kui::Context<PageEvents>& scx) { restamp(self, scx); }));
        if (const auto* registry = app.try_global<MathChannelRegistryEntity>())
            state.observers.push_back(cx.observe(
                registry->entity, [](PageEvents& self, const kui::Entity<MathChannelRegistry>&,
                                     kui::Context<PageEvents>& scx) { restamp(self, scx); }));
        if (const auto* selection = app.try_global<SelectedLapsEntity>())
            state.observers.push_back(cx.template subscribe<SelectedLapsEvent>(
                selection->entity, [](PageEvents& self, const auto&, const SelectedLapsEvent& event,
                                      kui::Context<PageEvents>& scx) {
                    on_page_events_selection_event(self, event, scx);
                }));
        if (const auto* updates = app.try_global<LapDataUpdatesEntity>())
            state.observers.push_back(cx.template subscribe<LapDataUpdate>(
                updates->entity, [](PageEvents& self, const auto&, const LapDataUpdate& update,
                                    kui::Context<PageEvents>& scx) {
                    on_page_events_lap_data_update(self, update, scx);
                }));
        if (const auto* cursor = app.try_global<CursorEntity>())
            state.observers.push_back(cx.template subscribe<CursorEvent>(
                cursor->entity, [](PageEvents& self, const auto&, const CursorEvent& event,
                                   kui::Context<PageEvents>& scx) {
                    on_page_events_cursor_event(self, event, scx);
                }));
        return state;
    });
}

// Does nothing when neither input changed, so repeated calls cause no notifications. Null settings
// mean "keep the current ones".
void sync_page_event_config(
    const kui::Entity<PageEvents>& state, const saved::PageEventConfig& configuration,
    const std::shared_ptr<const telemetry::scripting::ScriptSettings>& settings, kui::App& app) {
    const PageEvents& current = state.read(app);
    const bool settings_changed = settings && settings != current.settings;
    const bool configuration_changed = !same_markers(*current.configuration, configuration);
    if (!settings_changed && !configuration_changed)
        return;
    app.update(state, [&](PageEvents& events, kui::Context<PageEvents>& cx) {
        if (settings_changed)
            events.set_script_settings(settings, cx);
        if (!configuration_changed)
            return;
        // Must be worked out before set_configuration replaces the old value. If only a marker
        // field changed, same_markers is false but same_detectors is true, so the new
        // configuration goes in and the results are kept.
        const bool detectors_changed = !same_detectors(*events.configuration, configuration);
        events.set_configuration(std::make_shared<const saved::PageEventConfig>(configuration),
                                 detectors_changed, cx);
    });
}

void start_preparation_if_due(const kui::Entity<PageEvents>& state, kui::App& app) {
    if (!preparation_due(state.read(app), app.clock().now()))
        return;
    // Without a bridge no job starts and the started flag stays down, so a later call can try
    // again.
    if (!app.try_global<ApplicationBridge>())
        return;
    run_page_events_preparation(state, app);
}

}  // namespace kelvanor::desk
