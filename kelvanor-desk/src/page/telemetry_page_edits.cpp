// The page's own settings, its name, its row heights and its script setting overrides.

#include <algorithm>
#include <array>
#include <cmath>

#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-desk/page/page_gate_marking.hpp"
#include "kelvanor-desk/page/relative_sizes.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk {

namespace {

bool valid_column_width(float width) {
    return std::isfinite(width) && width > 0.0F && width <= max_column_width_rems;
}

template <class T>
bool take(T& field, const std::optional<T>& value) {
    if (!value || *value == field)
        return false;
    field = *value;
    return true;
}

}  // namespace

void TelemetryPage::changed(kui::Context<TelemetryPage>& cx) {
    mark_page_gate(cx.app());
    cx.emit(PageChanged{});
}

std::expected<bool, application::ApplicationError> TelemetryPage::apply_settings_patch(
    const application::records::workspace::PageSettingsPatch& patch, bool mark,
    kui::Context<TelemetryPage>& cx) {
    if (patch.column_widths_rems &&
        !std::ranges::all_of(*patch.column_widths_rems, valid_column_width))
        return std::unexpected(application::ApplicationError::make(
            application::ErrorCode::invalid_arguments, column_widths_invalid_text));
    bool any = take(layout.column_widths_rems, patch.column_widths_rems);
    any = take(layout.files_collapsed, patch.files_collapsed) || any;
    any = take(layout.video_collapsed, patch.video_collapsed) || any;
    any = take(show_sectors, patch.show_sectors) || any;
    if (!any)
        return false;
    if (mark)
        changed(cx);
    cx.notify();
    return true;
}

std::expected<bool, application::ApplicationError> TelemetryPage::apply_commanded_settings(
    const application::records::workspace::PageSettingsPatch& patch,
    kui::Context<TelemetryPage>& cx) {
    const std::array<float, 3> widths = layout.column_widths_rems;
    auto applied = apply_settings_patch(patch, true, cx);
    // The divider keeps the sizes it last laid out until its columns start afresh; a drag stores
    // the sizes it shows, a command's widths are shown only once the columns start from them.
    if (applied && *applied && layout.column_widths_rems != widths)
        ++layout_restores;
    return applied;
}

void TelemetryPage::commit_rename(std::string new_name, kui::Context<TelemetryPage>& cx) {
    // An invalid name keeps the tab in renaming, with the typed text, and says nothing.
    if (!renaming || !application::records::workspace::is_valid_page_name(new_name))
        return;
    renaming = false;
    name = std::move(new_name);
    changed(cx);
    cx.notify();
}

void TelemetryPage::set_row_fractions(const std::vector<float>& fractions,
                                      kui::Context<TelemetryPage>& cx) {
    const std::size_t count = std::min(fractions.size(), rows.size());
    for (std::size_t i = 0; i < count; ++i)
        rows[i].height = fractions[i];
    sync_fractional_stack();
    changed(cx);
    cx.notify();
}

void TelemetryPage::record_layout_change(kui::Context<TelemetryPage>& cx) {
    changed(cx);
    cx.notify();
}

void TelemetryPage::set_widget_widths(bool in_column, std::size_t row,
                                      const std::vector<float>& widths,
                                      kui::Context<TelemetryPage>& cx) {
    const std::vector<PageRow>& held = in_column ? column_rows : rows;
    if (row >= held.size() || !held[row].widgets)
        return;
    // Neither the widgets nor their row are notified: the page's refresh draws the row again.
    cx.app().update(
        *held[row].widgets, [&](TelemetryWidgetRow& widget_row, kui::Context<TelemetryWidgetRow>&) {
            const std::size_t count = std::min(widths.size(), widget_row.widgets.size());
            for (std::size_t i = 0; i < count; ++i)
                cx.app().update(widget_row.widgets[i],
                                [&](TelemetryWidget& w, auto&) { w.set_width(widths[i]); });
        });
    changed(cx);
    cx.notify();
}

void TelemetryPage::sync_fractional_stack() {
    std::vector<float> fractions;
    std::vector<RowKind> kinds;
    for (const auto& row : rows) {
        fractions.push_back(row.height);
        kinds.push_back(row.kind);
    }
    rows_stack.set(sanitize_layout_weights(std::nullopt, fractions), std::move(kinds));
}

void TelemetryPage::pull_row_fractions() {
    const std::size_t count = std::min(rows_stack.fractions.size(), rows.size());
    for (std::size_t i = 0; i < count; ++i)
        rows[i].height = rows_stack.fractions[i];
}

void TelemetryPage::set_setting_overrides(ScriptSettingsSnapshot overrides, bool mark,
                                          kui::Context<TelemetryPage>& cx) {
    settings = overrides ? std::move(overrides) : std::make_shared<const ScriptSettings>();
    if (const auto* store = cx.app().try_global<ScriptSettingsEntity>()) {
        const auto alive = cx.weak_entity().upgrade();
        cx.app().update(store->entity, [&](ScriptSettingsStore& values, auto& scx) {
            if (alive)
                values.watch_page(cx.entity_id(), std::weak_ptr<const void>(alive->cell()));
            values.set_page_overrides(cx.entity_id(), settings, scx);
        });
    }
    // The user's own values are the page's, so a change of the workspace; a restore is not.
    if (mark)
        changed(cx);
    cx.notify();
}

}  // namespace kelvanor::desk
