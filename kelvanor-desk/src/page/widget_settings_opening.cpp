#include "kelvanor-desk/page/widget_settings_opening.hpp"

#include <memory>
#include <optional>

#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/telemetry/view_settings_dialog.hpp"
#include "kelvanor-desk/traces/history_checkpoint.hpp"
#include "kelvanor-desk/widgets/stint_settings_view.hpp"
#include "kelvanor-desk/widgets/stint_view.hpp"
#include "kelvanor-desk/widgets/table_settings_view.hpp"
#include "kelvanor-desk/widgets/table_view.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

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

struct KindEditor {
    const char* title;
    kui::AnyView editor;
};

std::optional<KindEditor> kind_editor(const TelemetryWidget& widget, kui::Window& window,
                                      kui::App& app) {
    if (!widget.content)
        return std::nullopt;
    if (auto table = widget.content->downcast<widgets::TableView>())
        return KindEditor{
            .title = "Table",
            .editor = kui::to_any_view(widgets::TableSettingsView::create(*table, window, app))};
    if (auto stint = widget.content->downcast<widgets::StintView>())
        return KindEditor{
            .title = "Stint trace",
            .editor = kui::to_any_view(widgets::StintSettingsView::create(*stint, window, app))};
    return std::nullopt;
}

}  // namespace

bool has_widget_settings(const TelemetryWidget& widget) {
    return widget.kind() == WidgetKind::Table || widget.kind() == WidgetKind::Stint;
}

void open_widget_settings(const kui::WeakEntity<TelemetryWidget>& widget, kui::Window& window,
                          kui::App& app) {
    const auto held = widget.upgrade();
    if (!held || settings_open(app))
        return;
    const TelemetryWidget& shown = held->read(app);
    auto editor = kind_editor(shown, window, app);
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
        .title = editor->title,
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
