#include "kelvanor-desk/root/expanded_view.hpp"

#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/video/video_panel.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {
namespace {

std::optional<kui::Entity<TelemetryPage>> active_page(const Root& root) {
    if (!root.has_active_page())
        return std::nullopt;
    return root.pages()[root.active_page()].view.downcast<TelemetryPage>();
}

void set_expanded(const kui::Entity<TelemetryPage>& page, std::optional<kui::EntityId> item,
                  kui::App& app) {
    app.update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.selected_item = item;
        cx.notify();
    });
}

bool window_is_modal(kui::Window& window, kui::App& app) {
    const orsolt::ui::Root& kit_root = orsolt::ui::Root::read(window, app);
    return kit_root.dialog_count() > 0 || kit_root.sheet_open();
}

// The video panel while it is drawn in this window's page rather than a window of its own.
std::optional<kui::Entity<VideoPanel>> docked_video_panel(const kui::App& app) {
    const auto* panel = app.try_global<VideoPanelEntity>();
    if (panel == nullptr || app.read(panel->entity).popout_window())
        return std::nullopt;
    return panel->entity;
}

// The lap whose tile lies under `pointer` goes full screen, or full screen ends.
void toggle_video_full_window(const kui::Entity<VideoPanel>& panel,
                              std::optional<kui::Point> pointer, kui::App& app) {
    app.update(panel, [&](VideoPanel& p, kui::Context<VideoPanel>&) {
        p.toggle_fullscreen_at(pointer, app);
    });
}

// The plot, or the widget of a widget row, drawn under the point.
std::optional<kui::EntityId> row_item_at(const PageRow& row, kui::Point at, const kui::App& app) {
    if (row.kind == RowKind::Plot)
        return ViewBounds::contains(row.view_id(), at.x, at.y) ? std::optional(row.view_id())
                                                               : std::nullopt;
    if (!row.widgets)
        return std::nullopt;
    for (const auto& widget : row.widgets->read(app).widgets) {
        if (ViewBounds::contains(widget.id(), at.x, at.y))
            return widget.id();
    }
    return std::nullopt;
}

}  // namespace

std::optional<kui::EntityId> item_at(const TelemetryPage& page, kui::Point at,
                                     const kui::App& app) {
    for (const auto* rows : {&page.rows, &page.column_rows}) {
        for (const PageRow& row : *rows) {
            if (const auto item = row_item_at(row, at, app))
                return item;
        }
    }
    return std::nullopt;
}

bool restore_expanded_view(const Root& root, kui::App& app) {
    const auto page = active_page(root);
    if (!page || !page->read(app).has_selected_item(app))
        return false;
    set_expanded(*page, std::nullopt, app);
    return true;
}

void toggle_expanded_view(const Root& root, kui::Window& window, kui::App& app) {
    if (window_is_modal(window, app))
        return;
    // A video shown over the whole window leaves it first, wherever the pointer is.
    const auto video = docked_video_panel(app);
    if (video && docked_video_fullscreen(app)) {
        toggle_video_full_window(*video, std::nullopt, app);
        return;
    }
    if (restore_expanded_view(root, app))
        return;
    const auto page = active_page(root);
    if (!page)
        return;
    const kui::Point at = window.mouse_position();
    const TelemetryPage& shown = page->read(app);
    if (video && !shown.layout.video_collapsed && ViewBounds::contains(video->id(), at.x, at.y)) {
        toggle_video_full_window(*video, at, app);
        return;
    }
    // Over the files panel the key opens its expanded form, the lap details, when it has laps.
    const FilesPanelLink& files = root.files_panel();
    if (!shown.layout.files_collapsed && !files.view.empty() &&
        ViewBounds::contains(files.view.entity_id(), at.x, at.y)) {
        if (files.open_lap_details && files.has_lap_details && files.has_lap_details(app))
            files.open_lap_details(window, app);
        return;
    }
    if (const auto item = item_at(shown, at, app))
        set_expanded(*page, item, app);
}

}  // namespace kelvanor::desk::root
