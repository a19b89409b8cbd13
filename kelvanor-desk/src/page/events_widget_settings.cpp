/*
 * Builds the editor for an events widget's settings: two selects for scope and source, and a
 * filter editor for the rules. The editor refers to the widget weakly and writes choices into its
 * saved form, then reports the change and refreshes the windows. A select's choice is stored only
 * when it alters scope or source, and rules only when they pass the filter checks. A shared host
 * ties the filter editor to its change subscription, and closing starts a release of the filter
 * editor that runs in deferred steps.
 */
#include "kelvanor-desk/page/events_widget_settings.hpp"

#include <algorithm>

#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/events/event_filter_checks.hpp"
#include "kelvanor-desk/events/events_widget.hpp"
#include "kelvanor-desk/events/filter_editor.hpp"
#include "kelvanor-desk/page/add_dialog_form.hpp"
#include "kelvanor-desk/widgets/events_settings_panel.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

using WidgetHandle = kui::WeakEntity<TelemetryWidget>;
using Choose = SavedEventsWidget (*)(SavedEventsWidget, std::size_t);

// The widget's filter rules as the dialog edits them, kept while the dialog is open.
struct FilterHost {
    kui::Entity<FilterEditor> editor;
    // Empty at first and filled once the host exists, because the subscribed callback needs a weak
    // pointer to that host.
    std::optional<kui::Subscription> changed{};
};

// The rules as they read now go into the widget's saved form when they pass the filter checks;
// otherwise the widget keeps its rules, without a message.
void keep_rules(const WidgetHandle& widget, const FilterHost& host, kui::App& app) {
    // Read and checked as a whole before the widget is touched, so a set that fails leaves the
    // stored rules complete instead of half replaced.
    std::vector<EventFilter> rules = host.editor.read(app).filters(app);
    if (!validate_event_filter_alternatives(rules))
        return;
    (void)app.update(widget, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
        // The saved value is a variant, so a widget that now holds another alternative is left
        // alone and reports no change.
        if (auto* events = std::get_if<SavedEventsWidget>(&w.saved.value)) {
            events->filter.event = std::move(rules);
            w.report_change(cx);
        }
    });
    app.refresh_windows();
}

std::shared_ptr<FilterHost> filter_host(const WidgetHandle& widget, const SavedEventsWidget& saved,
                                        kui::Window& window, kui::App& app) {
    // Stays empty when the widget has gone, has no content or shows a view of another type; the
    // filter editor is then created without page events.
    std::optional<kui::WeakEntity<PageEvents>> page_events;
    if (const auto held = widget.upgrade()) {
        const auto& content = held->read(app).content;
        if (auto view = content ? content->downcast<EventsWidget>() : std::nullopt)
            page_events = view->read(app).page_events();
    }
    auto host = std::make_shared<FilterHost>(FilterHost{
        .editor = FilterEditor::create(saved.filter.event, page_events, nullptr, window, app)});
    // The host owns this subscription, so the callback holds the host weakly. A shared pointer
    // here would form a cycle that keeps the host, the editor handle and the subscription alive
    // after the dialog has closed.
    host->changed = app.subscribe<FilterEditorChanged>(
        host->editor,
        [widget, weak = std::weak_ptr<FilterHost>(host)](const kui::Entity<FilterEditor>&,
                                                         const FilterEditorChanged&, kui::App& a) {
            if (auto held = weak.lock())
                keep_rules(widget, *held, a);
        });
    return host;
}

// A closed dialog's editor is taken apart one handle per step.
void release_editor_step(kui::Entity<FilterEditor> editor, kui::App& app) {
    // Starts as true so that an update that does not run its callback ends the chain instead of
    // deferring another step.
    bool done = true;
    (void)app.update(editor, [&](FilterEditor& held, kui::Context<FilterEditor>& cx) {
        done = held.release_next(cx);
    });
    // The deferred closure takes over the handle, which keeps the editor alive until its next
    // step. Each step runs from its own deferred call, so the steps do not nest.
    if (!done)
        app.defer([editor = std::move(editor)](kui::App& a) { release_editor_step(editor, a); });
}

// The saved events widget with the choice of `text` made.
void choose(const WidgetHandle& widget, Choose with_choice, const std::vector<std::string>& items,
            const kui::SharedString& text, kui::App& app) {
    // The control reports the chosen text, and its position in the list is what the choice
    // function takes: picking the third of three items passes 2. If two items had the same text,
    // the first would be taken, and a text not in the list changes nothing.
    const auto found = std::find(items.begin(), items.end(), text.view());
    if (found == items.end())
        return;
    const auto index = static_cast<std::size_t>(found - items.begin());
    (void)app.update(widget, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
        auto* events = std::get_if<SavedEventsWidget>(&w.saved.value);
        if (events == nullptr)
            return;
        SavedEventsWidget changed = with_choice(*events, index);
        // Picking the current item again ends here without a reported change. Only these two
        // fields are compared, so a choice function that altered something else alone would have
        // its result dropped.
        if (changed.filter.scope == events->filter.scope &&
            changed.filter.source == events->filter.source)
            return;
        *events = std::move(changed);
        w.report_change(cx);
    });
    app.refresh_windows();
}

kui::AnyElement select_control(const EventsSettingsSelect& select, const WidgetHandle& widget,
                               Choose with_choice, kui::Window& window, kui::App& app) {
    // The field gets its own shared strings, while the change handler keeps a copy of the original
    // list to turn the text back into an index after this call has returned.
    std::vector<kui::SharedString> items(select.items.begin(), select.items.end());
    auto field =
        ChoiceField{
            .choices = std::move(items),
            .id = kui::ElementId(kui::SharedString(select.id), widget.id()),
            .value = kui::SharedString(select.current),
            .on_change = [widget, with_choice, all = select.items](
                             kui::SharedString text,
                             kui::App& a) { choose(widget, with_choice, all, text, a); },
            .placeholder = std::nullopt,
            .full_width = true,
        }
            .render(window, app);
    return kui::into_any(std::move(field));
}

// The editor in the view settings panel: what the list covers and shows, then the rules that
// narrow it, each choice written into the widget it edits (the panel's working copy).
struct EventsSettingsEditor {
    WidgetHandle widget;
    std::shared_ptr<FilterHost> filters;

    kui::AnyElement render(kui::Window& window, kui::Context<EventsSettingsEditor>& cx) {
        kui::App& app = cx.app();
        auto column = form_column();
        const auto held = widget.upgrade();
        // Null both when the widget has gone and when its saved value is of another kind. The
        // pointer leads into the widget's own state, so it is looked up anew on each render and
        // not stored.
        const auto* events =
            held ? std::get_if<SavedEventsWidget>(&held->read(app).saved.value) : nullptr;
        const auto panel = events_settings_panel(events);
        if (!panel)
            return kui::into_any(std::move(column));  // the widget has gone: nothing to edit
        auto listing =
            settings_form::Section("Events")
                .field("Scope", select_control(panel->scope, widget, with_event_scope, window, app))
                .field("Source",
                       select_control(panel->source, widget, with_event_source, window, app));
        // The filter editor is the one entity made with the host, so rules being edited survive a
        // new render, while the selects are built afresh from the saved widget.
        auto rules = settings_form::Section("Filters").view_child(filters->editor);
        column.w_full().child(std::move(listing).render()).child(std::move(rules).render());
        return kui::into_any(std::move(column));
    }
};

}  // namespace

std::optional<EventsSettingsEditing> events_settings_editor(
    const kui::Entity<TelemetryWidget>& widget, kui::Window& window, kui::App& app) {
    const auto* events = std::get_if<SavedEventsWidget>(&widget.read(app).saved.value);
    if (events == nullptr)
        return std::nullopt;
    // After this call the editor view is what holds the host, and with it the subscription. The
    // closed callback takes only the filter editor's handle, so the stepwise release does not
    // depend on the host still being there.
    auto filters = filter_host(widget.downgrade(), *events, window, app);
    auto editor = app.new_entity_with(EventsSettingsEditor{widget.downgrade(), filters});
    return EventsSettingsEditing{
        .editor = kui::to_any_view(editor),
        .closed = [held = filters->editor](kui::App& a) { release_editor_step(held, a); }};
}

}  // namespace kelvanor::desk
