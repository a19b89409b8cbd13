/*
 * Opens a widget's settings in a dialog and brings the result back to the page.
 * open_widget_settings makes a working copy, finds an editor by the copy's saved form or content,
 * and hands both to the dialog. Chart panels reach the copy through access objects, bundles of
 * closures over a weak handle, and a written form leads to a notification that makes the copy's
 * content again for the preview. Done passes the copy's saved form to the page and its view state
 * to the widget found there.
 */
#include "kelvanor-desk/page/widget_settings_opening.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk-model/traces/history_checkpoint.hpp"
#include "kelvanor-desk/events/events_widget.hpp"
#include "kelvanor-desk/page/events_widget_settings.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/root/page_directory.hpp"
#include "kelvanor-desk/telemetry/view_settings_dialog.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_settings_view.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_settings_view.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/stint/stint_settings_view.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "kelvanor-desk/widgets/table/table_settings_view.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_settings_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "kelvanor-desk/widgets/value/value_settings_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using widgets::SavedScatterWidget;

// True whichever widget the dialog belongs to, since OpenSettings holds at most one view. A global
// that was never set counts as closed.
bool settings_open(const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    return open != nullptr && open->view.has_value();
}

// The widget's saved form of one kind, read and written whole by its settings panel.
template <class Form>
auto saved_form_reader(const kui::WeakEntity<TelemetryWidget>& weak) {
    // The handle is resolved at each call, so the panel keeps no widget alive. The form comes back
    // as a copy, and changing it has no effect until it goes through the writer. A widget that is
    // gone and one saved as another kind both give nullopt.
    return [weak](const kui::App& app) -> std::optional<Form> {
        const auto held = weak.upgrade();
        if (!held)
            return std::nullopt;
        const auto* form = std::get_if<Form>(&held->read(app).saved.value);
        return form ? std::optional(*form) : std::nullopt;
    };
}

template <class Form>
auto saved_form_writer(const kui::WeakEntity<TelemetryWidget>& weak) {
    return [weak](Form form, kui::App& app) {
        (void)app.update(weak, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
            // The form is replaced whole, whatever kind was held before, so reader, writer and
            // panel have to share one form type. The report that follows notifies the widget,
            // which sets off the redraw arranged in settings_panel.
            w.saved.value = std::move(form);
            w.report_change(cx);
        });
    };
}

// The quantity of the channel the widget's view draws, read from the view's trace.
template <class View>
auto drawn_quantity(const kui::WeakEntity<TelemetryWidget>& weak,
                    const std::optional<traces::ChannelTrace>& (View::*trace_of)() const) {
    // Each link may be missing: the widget, its content, a view of the expected type, or the
    // trace. In each case the panel gets nullopt and not a default unit.
    return [weak, trace_of](const kui::App& app) -> std::optional<telemetry::CanonicalUnit> {
        const auto held = weak.upgrade();
        const auto view = held && held->read(app).content
                              ? held->read(app).content->template downcast<View>()
                              : std::nullopt;
        if (!view)
            return std::nullopt;
        // trace_of is a pointer to a member function, which lets one helper serve views whose
        // accessors have different names, such as trace and channel_trace.
        const auto& trace = (view->read(app).*trace_of)();
        return trace ? trace->source_quantity() : std::nullopt;
    };
}

// A scatter is asked about each slot separately, so the view's own slot methods are used here in
// place of drawn_quantity. The view is found anew at each call because the content may have been
// replaced since.
widgets::ScatterSettingsAccess scatter_access(const kui::Entity<TelemetryWidget>& widget) {
    const kui::WeakEntity<TelemetryWidget> weak = widget.downgrade();
    return {
        .read = saved_form_reader<SavedScatterWidget>(weak),
        .write = saved_form_writer<SavedScatterWidget>(weak),
        .identity = widget.id(),
        .slot_quantity = [weak](std::size_t slot,
                                const kui::App& app) -> std::optional<telemetry::CanonicalUnit> {
            const auto held = weak.upgrade();
            const auto view = held && held->read(app).content
                                  ? held->read(app).content->downcast<widgets::ScatterView>()
                                  : std::nullopt;
            return view ? view->read(app).slot_quantity(slot) : std::nullopt;
        },
        .slot_unit = [weak](std::size_t slot,
                            const kui::App& app) -> std::optional<telemetry::ConcreteUnit> {
            const auto held = weak.upgrade();
            const auto view = held && held->read(app).content
                                  ? held->read(app).content->downcast<widgets::ScatterView>()
                                  : std::nullopt;
            return view ? view->read(app).slot_unit(slot) : std::nullopt;
        },
    };
}

HistogramSettingsAccess histogram_access(const kui::Entity<TelemetryWidget>& widget) {
    using application::records::widgets::PersistedHistogramWidget;
    const kui::WeakEntity<TelemetryWidget> weak = widget.downgrade();
    return {
        .read = saved_form_reader<PersistedHistogramWidget>(weak),
        .write = saved_form_writer<PersistedHistogramWidget>(weak),
        .identity = widget.id(),
        .quantity = drawn_quantity(weak, &widgets::HistogramView::trace),
        .unit_label =
            [weak](const kui::App& app) {
                const auto held = weak.upgrade();
                const auto view = held && held->read(app).content
                                      ? held->read(app).content->downcast<widgets::HistogramView>()
                                      : std::nullopt;
                // Two things can be absent: the view, which gives a null pointer, and the trace
                // inside the optional it points to. Both are tested, and either one gives an empty
                // label.
                const auto* trace = view ? &view->read(app).trace() : nullptr;
                return trace && *trace ? (*trace)->display_unit_label() : std::string();
            },
        .reload =
            [weak](kui::App& app) {
                const auto held = weak.upgrade();
                const auto view = held && held->read(app).content
                                      ? held->read(app).content->downcast<widgets::HistogramView>()
                                      : std::nullopt;
                if (view)
                    app.update(*view, [&](widgets::HistogramView& v,
                                          kui::Context<widgets::HistogramView>& cx) {
                        // The channel is reloaded before the notification, so the redraw works
                        // from the reloaded view. With no histogram view the call does nothing.
                        v.reload_channel(cx.app());
                        cx.notify();
                    });
            },
    };
}

ValueSettingsAccess value_access(const kui::Entity<TelemetryWidget>& widget) {
    using application::records::widgets::PersistedValueWidget;
    // A value panel gets the quantity alone, with neither a unit label nor a reload.
    const kui::WeakEntity<TelemetryWidget> weak = widget.downgrade();
    return {
        .read = saved_form_reader<PersistedValueWidget>(weak),
        .write = saved_form_writer<PersistedValueWidget>(weak),
        .identity = widget.id(),
        .quantity = drawn_quantity(weak, &widgets::ValueWidgetView::trace),
    };
}

TrackMapSettingsAccess track_map_access(const kui::Entity<TelemetryWidget>& widget) {
    using application::records::widgets::PersistedTrackMapWidget;
    const kui::WeakEntity<TelemetryWidget> weak = widget.downgrade();
    return {
        .read = saved_form_reader<PersistedTrackMapWidget>(weak),
        .write = saved_form_writer<PersistedTrackMapWidget>(weak),
        .identity = widget.id(),
        .quantity = drawn_quantity(weak, &widgets::TrackMapView::channel_trace),
        .unit_label =
            [weak](const kui::App& app) {
                const auto held = weak.upgrade();
                const auto view = held && held->read(app).content
                                      ? held->read(app).content->downcast<widgets::TrackMapView>()
                                      : std::nullopt;
                const auto* trace = view ? &view->read(app).channel_trace() : nullptr;
                return trace && *trace ? (*trace)->display_unit_label() : std::string();
            },
    };
}

// The panel of the widget's kind, drawing again whenever the widget changed (from the panel or
// from elsewhere); none for a kind without one. The panel edits the widget's saved form, which
// its view (the preview) takes at once, as a widget on the page does when it is drawn.
std::optional<kui::AnyView> settings_panel(const kui::Entity<TelemetryWidget>& widget,
                                           kui::App& app) {
    // Ties a panel to the widget it edits. It is generic because each settings view is a type of
    // its own, while the result is the same erased view for all of them.
    const auto watch = [&](auto panel) {
        auto redraw = app.observe(
            widget,
            [weak = panel.downgrade()](const kui::Entity<TelemetryWidget>& changed, kui::App& a) {
                // The content is made from the changed form before the panel is told to redraw, so
                // the panel does not read units or quantities from the old view.
                a.update(changed, [](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
                    w.make_content(cx);
                });
                a.notify(weak.id());
            });
        // The panel owns the subscription, so the watching ends with the panel. The callback
        // therefore holds the panel weakly: a strong handle would have the panel keep itself alive
        // through its own subscription.
        app.update(panel, [&](auto& view, auto&) { view.keep_subscription(std::move(redraw)); });
        return kui::to_any_view(panel);
    };
    // The choice goes by the saved form, not by the content. Forms not listed here end in nullopt,
    // and open_widget_settings goes on to the other editors.
    const auto& saved = widget.read(app).saved.value;
    if (std::holds_alternative<SavedScatterWidget>(saved))
        return watch(widgets::ScatterSettingsView::make(scatter_access(widget), app));
    if (std::holds_alternative<application::records::widgets::PersistedHistogramWidget>(saved))
        return watch(HistogramSettingsView::make(histogram_access(widget), app));
    if (std::holds_alternative<application::records::widgets::PersistedValueWidget>(saved))
        return watch(ValueSettingsView::make(value_access(widget), app));
    if (std::holds_alternative<application::records::widgets::PersistedTrackMapWidget>(saved))
        return watch(TrackMapSettingsView::make(track_map_access(widget), app));
    return std::nullopt;
}

// The header names the widget by its title without the white space at its ends, or "Widget"
// when nothing remains.
std::string settings_title(const TelemetryWidget& widget) {
    const std::string title = widget.title();
    const auto first = title.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return "Widget";
    // A last character is certain to exist here, as a first one was found. For two spaces, Speed
    // and a newline, first is 2 and last is 6, so 6 - 2 + 1 = 5 characters are kept.
    const auto last = title.find_last_not_of(" \t\r\n\f\v");
    return title.substr(first, last - first + 1);
}

std::optional<kui::AnyView> kind_editor(const kui::Entity<TelemetryWidget>& entity,
                                        kui::Window& window, kui::App& app) {
    // The table and stint editors work on the content view itself, not on access closures, so a
    // widget without content gets no editor.
    const TelemetryWidget& widget = entity.read(app);
    if (!widget.content)
        return std::nullopt;
    if (auto table = widget.content->downcast<widgets::TableView>())
        return kui::to_any_view(widgets::TableSettingsView::create(*table, window, app));
    if (auto stint = widget.content->downcast<widgets::StintView>())
        return kui::to_any_view(widgets::StintSettingsView::create(*stint, window, app));
    return std::nullopt;
}

// What the user did to the view of a track map (its viewport) or a stint (its zoomed window)
// goes along with its settings: into the working copy when the panel opens, back at Done.
void hand_view_state(const TelemetryWidget& from, const TelemetryWidget& to, kui::App& app) {
    // State passes only between two views of the same type; each block below tests both sides, and
    // a pair that does not match is left untouched.
    if (!from.content || !to.content)
        return;
    if (auto source = from.content->downcast<widgets::TrackMapView>())
        if (auto target = to.content->downcast<widgets::TrackMapView>()) {
            // Copied out first, because the update that follows needs the app for writing while
            // the source is read from that same app.
            const widgets::TrackMapViewport viewport = source->read(app).viewport();
            app.update(*target, [&](widgets::TrackMapView& view, auto& cx) {
                view.take_viewport(viewport);
                cx.notify();
            });
        }
    // An events list shows the events of the page the widget lies on.
    if (auto source = from.content->downcast<EventsWidget>())
        if (auto target = to.content->downcast<EventsWidget>())
            if (const auto& events = source->read(app).page_events())
                if (const auto held = events->upgrade())
                    app.update(*target, [&](EventsWidget& view, kui::Context<EventsWidget>& cx) {
                        view.set_page_events(*held, cx);
                    });
    if (auto source = from.content->downcast<widgets::StintView>())
        if (auto target = to.content->downcast<widgets::StintView>()) {
            // As with the map's viewport, the window is taken by value before the target is
            // updated.
            const auto window = source->read(app).view_window();
            app.update(*target, [&](widgets::StintView& view, auto& cx) {
                view.take_view_window(window);
                cx.notify();
            });
        }
}

// A second widget of the same kind, made from the widget's saved form: the panel's editor and
// preview work on it, so the widget itself never sees an edit before Done.
kui::Entity<TelemetryWidget> working_copy(const kui::Entity<TelemetryWidget>& widget,
                                          kui::App& app) {
    // Only the saved form is handed over. The copy is put into no row, so when it reports a change
    // there is no page to record it, and edits in the panel stay out of the layout and its
    // history.
    auto copy = app.new_entity_with(TelemetryWidget{widget.read(app).saved});
    app.update(copy, [](TelemetryWidget& made, kui::Context<TelemetryWidget>& cx) {
        // Must run before the view state is handed over, because hand_view_state does nothing when
        // either widget lacks content.
        made.make_content(cx);
    });
    hand_view_state(widget.read(app), copy.read(app), app);
    return copy;
}

// Done: the page the widget lies on takes the working copy's settings, as one step of the
// workspace history when they changed it; a page gone or no longer listed takes nothing.
void commit_working_copy(const kui::WeakEntity<TelemetryWidget>& target,
                         const kui::Entity<TelemetryWidget>& copy, kui::App& app) {
    // Walks from widget to row to page and gives up at the first one that is gone. A page found
    // here implies that held is set, which the lookup further down relies on.
    const auto held = target.upgrade();
    const auto row = held ? held->read(app).row.upgrade() : std::nullopt;
    const auto page = row ? row->read(app).page.upgrade() : std::nullopt;
    if (!page || !page_listed(page->id(), app))
        return;
    // Whatever is still pending is committed first, so that it does not end up in the same history
    // step as these settings.
    traces::commit_history_checkpoint(app);
    bool changed = false;
    app.update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        // The result tells whether the settings differed from what the page had, and it alone
        // decides whether a history step follows.
        changed = p.apply_widget_settings(copy.read(app).saved, cx);
    });
    // The widget is looked up again on the page by its id after the settings were applied, so the
    // view state goes to the one the page lists now. This happens even when the settings did not
    // change: a pan or zoom in the preview is carried over without a history step.
    if (auto live = page->read(app).find_widget_by_id(held->read(app).id(), app))
        hand_view_state(copy.read(app), live->widget.read(app), app);
    if (changed) {
        record_workspace_change(app);  // saved soon, and the step the checkpoint commits
        traces::defer_history_checkpoint(app);
    }
}

// A map in the preview is panned, zoomed and refitted as on its page, but a click there moves
// neither the cursor nor the selection, and hovering sets no hover point: its cover carries the
// viewport's listeners alone.
std::function<void(kui::Div&, kui::App&)> map_viewport_listeners(
    const kui::Entity<TelemetryWidget>& copy, const kui::App& app) {
    // Other kinds get an empty function, so whoever holds the result has to test it before
    // calling.
    if (copy.read(app).kind() != WidgetKind::TrackMap)
        return {};
    return [copy](kui::Div& cover, kui::App& a) {
        // The map is looked up when the cover is built, not when the dialog opens, because an edit
        // may have replaced the copy's content by then. The listeners get a weak handle and do not
        // keep a replaced map alive.
        const auto& content = copy.read(a).content;
        if (const auto map = content ? content->downcast<widgets::TrackMapView>() : std::nullopt)
            widgets::add_viewport_listeners(cover, map->downgrade());
    };
}

// The panel over the working copy: its editor, its preview, and Done writing it back. Cancel
// drops the copy with the panel.
void open_working_copy_settings(const kui::Entity<TelemetryWidget>& widget,
                                const kui::Entity<TelemetryWidget>& copy, kui::AnyView editor,
                                PreviewPointer preview_pointer, kui::Window& window, kui::App& app,
                                std::function<void(kui::App&)> closed = {}) {
    const TelemetryWidget& shown = widget.read(app);
    // The closures hold the copy strongly, and for a chart this is what keeps it alive, as the
    // access objects hold it weakly. The widget on the page is held weakly, so an open dialog does
    // not keep a removed widget in being. The title is read from the copy each time, so a new name
    // shows in the header before Done.
    ViewSettingsContent content{
        .title = [copy](const kui::App& a) { return settings_title(copy.read(a)); },
        .editor = std::move(editor),
        .preview =
            [copy](kui::Window&, kui::App& a) {
                // Read at each drawing, so the preview picks up content that was made again after
                // an edit. A copy without content shows an empty element.
                if (copy.read(a).content)
                    return kui::into_any(*copy.read(a).content);
                return kui::into_any(kui::div());
            },
        .commit = [target = widget.downgrade(), copy](
                      kui::Window&, kui::App& a) { commit_working_copy(target, copy, a); },
        .preview_pointer = preview_pointer,
        .preview_cover_listeners = map_viewport_listeners(copy, app),
    };
    ViewIdentity identity{};
    const auto& bytes = shown.id().bytes;
    // The dialog is given the identity of the widget on the page, not that of the copy, since
    // widget_settings_shown compares the open view with that widget's id.
    std::copy(bytes.begin(), bytes.end(), identity.begin());
    open_view_settings_dialog(
        {WidgetTarget{
            .entity_id = widget.id(), .id = identity, .settings_closed = std::move(closed)}},
        {}, window, app, std::move(content));
}

}  // namespace

// Decides how much of the pointer reaches the preview. Kinds not named here, track maps among
// them, are blocked; a map still pans and zooms because map_viewport_listeners puts listeners on
// the cover.
PreviewPointer widget_preview_pointer(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::Events:
        case WidgetKind::Table:
            return PreviewPointer::wheel_only;
        case WidgetKind::Stint:
            return PreviewPointer::passes;
        default:
            return PreviewPointer::blocked;
    }
}

// Scatter and histogram are recognized by their saved form, the others by kind. The list has to
// agree with the editors open_widget_settings can find: a kind added here without an editor would
// offer settings that never open.
bool has_widget_settings(const TelemetryWidget& widget) {
    return widget.kind() == WidgetKind::Table || widget.kind() == WidgetKind::Stint ||
           widget.kind() == WidgetKind::Events || widget.kind() == WidgetKind::Value ||
           widget.kind() == WidgetKind::TrackMap ||
           std::holds_alternative<SavedScatterWidget>(widget.saved.value) ||
           std::holds_alternative<application::records::widgets::PersistedHistogramWidget>(
               widget.saved.value);
}

// Unlike settings_open, this asks about one widget. With no view open the optional is empty and
// equals no id.
bool widget_settings_shown(const TelemetryWidget& widget, const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    return open != nullptr && open->view == widget.id().bytes;
}

void open_widget_settings(const kui::WeakEntity<TelemetryWidget>& widget, kui::Window& window,
                          kui::App& app) {
    const auto held = widget.upgrade();
    // Nothing opens for a widget that is gone, while another settings dialog is open, or for a
    // widget that lies on no live page, as Done would then have nowhere to write.
    if (!held || settings_open(app) || !widget_page_id(held->read(app), app))
        return;
    // Editor and preview are both built on this copy. If none of the editors below fits, no dialog
    // opens and the copy is released on return.
    const kui::Entity<TelemetryWidget> copy = working_copy(*held, app);
    const PreviewPointer pointer = widget_preview_pointer(held->read(app).kind());
    // Editors are tried in turn and the first one found is used: by saved form for the charts, by
    // content for table and stint, and the events editor last.
    if (auto chart = settings_panel(copy, app))
        return open_working_copy_settings(*held, copy, std::move(*chart), pointer, window, app);
    if (auto editor = kind_editor(copy, window, app))
        return open_working_copy_settings(*held, copy, std::move(*editor), pointer, window, app);
    // The events editor also brings a callback for the closing of the dialog, which the other
    // kinds leave empty.
    if (auto events = events_settings_editor(copy, window, app))
        open_working_copy_settings(*held, copy, std::move(events->editor), pointer, window, app,
                                   std::move(events->closed));
}

}  // namespace kelvanor::desk
