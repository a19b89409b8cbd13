#include "kelvanor-desk/page/widget_settings_opening.hpp"

#include <variant>

#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/telemetry/view_settings_dialog.hpp"
#include "kelvanor-desk/widgets/histogram_settings_view.hpp"
#include "kelvanor-desk/widgets/histogram_view.hpp"
#include "kelvanor-desk/widgets/scatter_settings_view.hpp"
#include "kelvanor-desk/widgets/scatter_view.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

using widgets::SavedScatterWidget;

bool settings_open(const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    return open != nullptr && open->view.has_value();
}

widgets::ScatterSettingsAccess scatter_access(const kui::Entity<TelemetryWidget>& widget) {
    const kui::WeakEntity<TelemetryWidget> weak = widget.downgrade();
    return {
        .read = [weak](const kui::App& app) -> std::optional<SavedScatterWidget> {
            const auto held = weak.upgrade();
            if (!held)
                return std::nullopt;
            const auto* scatter = std::get_if<SavedScatterWidget>(&held->read(app).saved.value);
            return scatter ? std::optional(*scatter) : std::nullopt;
        },
        .write =
            [weak](SavedScatterWidget form, kui::App& app) {
                (void)app.update(weak, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
                    w.saved.value = std::move(form);
                    cx.notify();
                });
            },
        .identity = widget.id(),
        .slot_quantity = [weak](std::size_t slot,
                                const kui::App& app) -> std::optional<telemetry::CanonicalUnit> {
            const auto held = weak.upgrade();
            const auto view = held && held->read(app).content
                                  ? held->read(app).content->downcast<widgets::ScatterView>()
                                  : std::nullopt;
            return view ? view->read(app).slot_quantity(slot) : std::nullopt;
        },
    };
}

HistogramSettingsAccess histogram_access(const kui::Entity<TelemetryWidget>& widget) {
    using application::records::widgets::PersistedHistogramWidget;
    const kui::WeakEntity<TelemetryWidget> weak = widget.downgrade();
    return {
        .read = [weak](const kui::App& app) -> std::optional<PersistedHistogramWidget> {
            const auto held = weak.upgrade();
            if (!held)
                return std::nullopt;
            const auto* histogram =
                std::get_if<PersistedHistogramWidget>(&held->read(app).saved.value);
            return histogram ? std::optional(*histogram) : std::nullopt;
        },
        .write =
            [weak](PersistedHistogramWidget form, kui::App& app) {
                (void)app.update(weak, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
                    w.saved.value = std::move(form);
                    cx.notify();
                });
            },
        .identity = widget.id(),
        .quantity = [weak](const kui::App& app) -> std::optional<telemetry::CanonicalUnit> {
            const auto held = weak.upgrade();
            const auto view = held && held->read(app).content
                                  ? held->read(app).content->downcast<widgets::HistogramView>()
                                  : std::nullopt;
            if (!view || !view->read(app).trace())
                return std::nullopt;
            return view->read(app).trace()->source_quantity();
        },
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
    return std::nullopt;
}

}  // namespace

bool has_widget_settings(const TelemetryWidget& widget) {
    return std::holds_alternative<SavedScatterWidget>(widget.saved.value) ||
           std::holds_alternative<application::records::widgets::PersistedHistogramWidget>(
               widget.saved.value);
}

void open_widget_settings(const kui::Entity<TelemetryWidget>& widget, kui::Window& window,
                          kui::App& app) {
    const TelemetryWidget& shown = widget.read(app);
    if (settings_open(app) || !has_widget_settings(shown))
        return;
    std::optional<kui::AnyView> panel = settings_panel(widget, app);
    if (!panel)
        return;
    const kui::WeakEntity<TelemetryWidget> weak = widget.downgrade();
    // Edits reach the widget as they are made: Done keeps them, Cancel puts the widget back as
    // it was when the panel opened.
    struct Opened {
        application::records::workspace_document::PersistedTelemetryWidget saved;
        bool kept = false;
    };
    auto opened = std::make_shared<Opened>(Opened{.saved = shown.saved, .kept = false});
    ViewSettingsContent content{
        .title = shown.display_name(),
        .editor = std::move(*panel),
        .preview =
            [weak](kui::Window&, kui::App& a) {
                const auto held = weak.upgrade();
                if (held && held->read(a).content)
                    return kui::into_any(*held->read(a).content);
                return kui::into_any(kui::div());
            },
        .commit = [opened](kui::Window&, kui::App&) { opened->kept = true; },
    };
    const auto settings_closed = [weak, opened](kui::App& a) {
        if (opened->kept)
            return;
        (void)a.update(weak, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
            w.saved = opened->saved;
            cx.notify();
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

}  // namespace kelvanor::desk
