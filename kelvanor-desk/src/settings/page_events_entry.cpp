/*
 * Builds, feeds and retires the filter editor that a page's Settings entry holds. An edit raises
 * FilterEditorChanged, whose subscription checks the rules and, when they pass, writes them to
 * both the page's events state and the page itself. Retirement first drops that subscription, then
 * empties the editor step by step over deferred calls.
 */
#include "kelvanor-desk/settings/page_events_entry.hpp"

#include "kelvanor-desk/events/event_filter_checks.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk {
namespace {

using PageEventConfig = application::records::workspace_document::PageEventConfig;

// The rules the entry's editor reads now, kept when they pass the filter checks.
void keep_edited_rules(PageEventsEntry& entry, kui::App& app) {
    std::vector<EventFilter> rules = entry.rules.read(app).filters(app);
    if (auto checked = validate_event_filter_alternatives(rules); !checked) {
        // Refused rules stay in the editor with their message, while the page keeps the last rules
        // that passed.
        entry.refusal = checked.error().message;
    } else {
        entry.refusal.reset();
        set_page_filter_rules(entry.events, entry.page, std::move(rules), app);
    }
    // Runs after either outcome, since the message appears or goes away as well.
    app.refresh_windows();
}

// The rules the page's events hold; the page's own while it has no events state yet.
std::vector<EventFilter> current_rules(const TelemetryPage& page, const kui::App& app) {
    if (page.events_state)
        return page.events_state->read(app).configuration->marker_filter;
    return page.events.marker_filter;
}

SharedPageEventsEntry make_entry(const kui::Entity<TelemetryPage>& page,
                                 std::vector<EventFilter> rules, kui::Window& window,
                                 kui::App& app) {
    const TelemetryPage& held = page.read(app);
    std::optional<kui::WeakEntity<PageEvents>> weak_events;
    if (held.events_state)
        weak_events = held.events_state->downgrade();
    auto entry = std::make_shared<PageEventsEntry>(PageEventsEntry{
        .rules = FilterEditor::create(std::move(rules), weak_events, nullptr, window, app),
        .events = held.events_state,
        .page = page.downgrade(),
    });
    // The entry owns this subscription, so the callback holds it weakly: a strong pointer would
    // form a cycle and keep use_count above 1, and retire_page_events_entry would then return
    // without doing anything.
    entry->changed = app.subscribe<FilterEditorChanged>(
        entry->rules,
        [weak = std::weak_ptr<PageEventsEntry>(entry)](const kui::Entity<FilterEditor>&,
                                                       const FilterEditorChanged&, kui::App& a) {
            if (auto kept = weak.lock())
                keep_edited_rules(*kept, a);
        });
    return entry;
}

void retire_step(SharedPageEventsEntry entry, kui::App& app) {
    // Starting from true ends the chain if the update never runs the lambda.
    bool emptied = true;
    (void)app.update(entry->rules, [&](FilterEditor& editor, kui::Context<FilterEditor>& cx) {
        emptied = editor.release_next(cx);
    });
    // Each step is its own deferred call, and the captured pointer keeps the entry alive until
    // release_next reports the editor empty.
    if (!emptied)
        app.defer([entry = std::move(entry)](kui::App& a) { retire_step(entry, a); });
}

}  // namespace

SharedPageEventsEntry create_page_events_entry(const kui::Entity<TelemetryPage>& page,
                                               kui::Window& window, kui::App& app) {
    return make_entry(page, current_rules(page.read(app), app), window, app);
}

SharedPageEventsEntry create_empty_page_events_entry(const kui::Entity<TelemetryPage>& page,
                                                     kui::Window& window, kui::App& app) {
    return make_entry(page, {}, window, app);
}

void retire_page_events_entry(SharedPageEventsEntry entry, kui::App& app) {
    // Another holder, such as the view's cache of page controls, may still use the entry, so only
    // the last one to hand it over starts the retirement.
    if (!entry || entry.use_count() > 1)
        return;
    // An editor being taken apart has no edits left to keep.
    entry->changed.reset();
    app.defer([entry = std::move(entry)](kui::App& a) { retire_step(entry, a); });
}

void set_page_filter_rules(const std::optional<kui::Entity<PageEvents>>& events,
                           const kui::WeakEntity<TelemetryPage>& page,
                           std::vector<EventFilter> rules, kui::App& app) {
    if (events)
        app.update(*events, [&](PageEvents& state, kui::Context<PageEvents>& cx) {
            // Other holders of the configuration keep the rules they read.
            auto copy = std::make_shared<PageEventConfig>(*state.configuration);
            // Copied here and moved only below, because the page needs the same rules after the
            // events state has taken them.
            copy->marker_filter = rules;
            state.set_configuration(std::move(copy), false, cx);
        });
    (void)app.update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.events.marker_filter = std::move(rules);
        p.record_layout_change(cx);  // a change of the workspace, saved and undoable
    });
}

}  // namespace kelvanor::desk
