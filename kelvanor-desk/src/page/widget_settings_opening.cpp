#include "kelvanor-desk/page/widget_settings_opening.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kelvanor-desk-model/traces/history_checkpoint.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/telemetry/view_settings_dialog.hpp"
#include "kelvanor-desk/widgets/histogram_settings_view.hpp"
#include "kelvanor-desk/widgets/histogram_view.hpp"
#include "kelvanor-desk/widgets/scatter_settings_view.hpp"
#include "kelvanor-desk/widgets/scatter_view.hpp"
#include "kelvanor-desk/widgets/stint_settings_view.hpp"
#include "kelvanor-desk/widgets/stint_view.hpp"
#include "kelvanor-desk/widgets/table_settings_view.hpp"
#include "kelvanor-desk/widgets/table_view.hpp"
#include "kelvanor-desk/widgets/track_map_settings_view.hpp"
#include "kelvanor-desk/widgets/track_map_view.hpp"
#include "kelvanor-desk/widgets/value_settings_view.hpp"
#include "kelvanor-desk/widgets/value_widget_view.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using widgets::SavedScatterWidget;

bool settings_open(const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    return open != nullptr && open->view.has_value();
}

// What the panel changed since it opened, and whether it finished with Done.
struct PanelEdit {
    std::optional<root::LayoutRecord> before;
    bool committed = false;
};

template <class F>
void update_root(kui::Window& window, kui::App& app, F&& step) {
    if (const auto root = root::root_of_window(window, app))
        app.update(*root,
                   [&](root::Root& r, kui::Context<root::Root>& cx) { step(r, window, cx); });
}

// The widget's saved form of one kind, read and written whole by its settings panel.
template <class Form>
auto saved_form_reader(const kui::WeakEntity<TelemetryWidget>& weak) {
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
            w.saved.value = std::move(form);
            w.report_change(cx);
        });
    };
}

// The quantity of the channel the widget's view draws, read from the view's trace.
template <class View>
auto drawn_quantity(const kui::WeakEntity<TelemetryWidget>& weak,
                    const std::optional<traces::ChannelTrace>& (View::*trace_of)() const) {
    return [weak, trace_of](const kui::App& app) -> std::optional<telemetry::CanonicalUnit> {
        const auto held = weak.upgrade();
        const auto view = held && held->read(app).content
                              ? held->read(app).content->template downcast<View>()
                              : std::nullopt;
        if (!view)
            return std::nullopt;
        const auto& trace = (view->read(app).*trace_of)();
        return trace ? trace->source_quantity() : std::nullopt;
    };
}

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
                const auto* trace = view ? &view->read(app).trace() : nullptr;
                return trace && *trace ? (*trace)->display_unit_label() : std::string();
            },
    };
}

ValueSettingsAccess value_access(const kui::Entity<TelemetryWidget>& widget) {
    using application::records::widgets::PersistedValueWidget;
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
    };
}

// The panel of the widget's kind, drawing again whenever the widget changed (from the panel or
// from elsewhere); none for a kind without one.
std::optional<kui::AnyView> settings_panel(const kui::Entity<TelemetryWidget>& widget,
                                           kui::App& app) {
    const auto watch = [&](auto panel) {
        auto redraw =
            app.observe(widget, [weak = panel.downgrade()](const kui::Entity<TelemetryWidget>&,
                                                           kui::App& a) { a.notify(weak.id()); });
        app.update(panel, [&](auto& view, auto&) { view.keep_subscription(std::move(redraw)); });
        return kui::to_any_view(panel);
    };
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

struct KindEditor {
    kui::AnyView editor;
    PreviewPointer preview_pointer;
};

// The header names the widget by its title without the white space at its ends, or "Widget"
// when nothing remains.
std::string settings_title(const TelemetryWidget& widget) {
    const std::string title = widget.title();
    const auto first = title.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return "Widget";
    const auto last = title.find_last_not_of(" \t\r\n\f\v");
    return title.substr(first, last - first + 1);
}

std::optional<KindEditor> kind_editor(const kui::Entity<TelemetryWidget>& entity,
                                      kui::Window& window, kui::App& app) {
    const TelemetryWidget& widget = entity.read(app);
    if (!widget.content)
        return std::nullopt;
    // The table's rows scroll in the preview; the stint is handled there as on its page.
    if (auto table = widget.content->downcast<widgets::TableView>())
        return KindEditor{
            .editor = kui::to_any_view(widgets::TableSettingsView::create(*table, window, app)),
            .preview_pointer = PreviewPointer::wheel_only};
    if (auto stint = widget.content->downcast<widgets::StintView>())
        return KindEditor{
            .editor = kui::to_any_view(widgets::StintSettingsView::create(*stint, window, app)),
            .preview_pointer = PreviewPointer::passes};
    return std::nullopt;
}

// A scatter, histogram, value or track map panel: edits reach the widget as they are made, Done
// keeps them and Cancel puts the widget back as it was when the panel opened.
void open_chart_settings(const kui::Entity<TelemetryWidget>& widget, kui::AnyView panel,
                         kui::Window& window, kui::App& app) {
    const TelemetryWidget& shown = widget.read(app);
    const kui::WeakEntity<TelemetryWidget> weak = widget.downgrade();
    // Edits reach the widget as they are made: Done keeps them, Cancel puts the widget back as
    // it was when the panel opened.
    struct Opened {
        application::records::workspace_document::PersistedTelemetryWidget saved;
        bool kept = false;
    };
    auto opened = std::make_shared<Opened>(Opened{.saved = shown.saved, .kept = false});
    ViewSettingsContent content{
        .title = settings_title(shown),
        .editor = std::move(panel),
        .preview =
            [weak](kui::Window&, kui::App& a) {
                const auto held = weak.upgrade();
                if (held && held->read(a).content)
                    return kui::into_any(*held->read(a).content);
                return kui::into_any(kui::div());
            },
        .commit = [opened](kui::Window&, kui::App&) { opened->kept = true; },
        // The map's viewport is moved and zoomed in the preview as on its page.
        .preview_pointer =
            shown.kind() == WidgetKind::TrackMap ? PreviewPointer::passes : PreviewPointer::blocked,
    };
    const auto settings_closed = [weak, opened](kui::App& a) {
        if (opened->kept)
            return;
        (void)a.update(weak, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
            w.saved = opened->saved;
            w.report_change(cx);  // the edits made while the panel was open are undone
        });
    };
    ViewIdentity identity{};
    const auto& bytes = shown.id().bytes;
    std::copy(bytes.begin(), bytes.end(), identity.begin());
    open_view_settings_dialog(
        {WidgetTarget{
            .entity_id = widget.id(), .id = identity, .settings_closed = settings_closed}},
        {}, window, app, std::move(content));
}

}  // namespace

bool has_widget_settings(const TelemetryWidget& widget) {
    return widget.kind() == WidgetKind::Table || widget.kind() == WidgetKind::Stint ||
           widget.kind() == WidgetKind::Value || widget.kind() == WidgetKind::TrackMap ||
           std::holds_alternative<SavedScatterWidget>(widget.saved.value) ||
           std::holds_alternative<application::records::widgets::PersistedHistogramWidget>(
               widget.saved.value);
}

bool widget_settings_shown(const TelemetryWidget& widget, const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    return open != nullptr && open->view == widget.id().bytes;
}

void open_widget_settings(const kui::WeakEntity<TelemetryWidget>& widget, kui::Window& window,
                          kui::App& app) {
    const auto held = widget.upgrade();
    if (!held || settings_open(app))
        return;
    if (auto chart = settings_panel(*held, app))
        return open_chart_settings(*held, std::move(*chart), window, app);
    const TelemetryWidget& shown = held->read(app);
    auto editor = kind_editor(*held, window, app);
    if (!editor)
        return;
    // The changes of the panel, however many, are one undoable edit of the pages; Cancel takes
    // them back.
    traces::commit_history_checkpoint(app);
    const auto root = root::root_of_window(window, app);
    auto panel = std::make_shared<PanelEdit>();
    if (root)
        panel->before = root->read(app).record_layout(app);
    ViewSettingsContent content{
        .title = settings_title(shown),
        .editor = std::move(editor->editor),
        .preview =
            [view = *shown.content](kui::Window&, kui::App&) {
                kui::AnyView drawn = view;
                return kui::into_any(std::move(drawn));
            },
        .commit =
            [panel](kui::Window& w, kui::App& a) {
                panel->committed = true;
                traces::defer_history_checkpoint(a);
                update_root(w, a,
                            [&](root::Root& r, kui::Window& rw, kui::Context<root::Root>& cx) {
                                if (panel->before)
                                    r.record_panel_edit(*panel->before, rw, cx);
                            });
            },
        .preview_pointer = editor->preview_pointer,
    };
    const WidgetTarget target{
        .entity_id = held->id(),
        .id = shown.id().bytes,
        .settings_closed = [panel, handle = window.handle()](kui::App& a) {
            if (panel->committed || !panel->before)
                return;
            (void)a.update_window(handle, [&](kui::Window& w, kui::App& wa) {
                update_root(w, wa,
                            [&](root::Root& r, kui::Window& rw, kui::Context<root::Root>& cx) {
                                r.apply_recorded_layout(*panel->before, rw, cx);
                            });
            });
        }};
    open_view_settings_dialog({target}, {}, window, app, std::move(content));
}

}  // namespace kelvanor::desk
