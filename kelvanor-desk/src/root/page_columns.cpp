// The main window's body: the active page between the files column (the files panel, or the
// narrow collapsed strip) and the page's side column with the videos, the page and the side
// column split by a divider whose widths each page keeps in its settings.

#include "kelvanor-desk/root/page_columns.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kelvanor-application/records/workspace_document/page_layout_records.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/root/video_toggle_button.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/video/video_panel.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/resizable/resizable.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {

using orsolt::ui::IconName;

namespace {

namespace design = orsolt::ui::design;
using application::records::workspace::PageSettingsPatch;

constexpr float design_rem_px = 14.0F;
// The lap table's fixed columns beside its sectors, and the narrowest files column.
constexpr float lap_table_fixed_columns_design_px = 224.0F;
constexpr float files_column_min_design_px = 307.0F;
constexpr float panel_padding_design_px = 4.0F;
constexpr float side_column_min_design_px = 100.0F;
constexpr float side_column_rows_min_design_px = 240.0F;
constexpr float side_column_plots_min_design_px = 360.0F;
constexpr float strip_margin_design_px = 8.0F;
constexpr float strip_expand_height_design_px = 68.0F;
constexpr float strip_button_design_px = 32.0F;
constexpr float strip_icon_design_px = 26.0F;
constexpr float strip_buttons_padding_design_px = 14.0F;
constexpr float strip_buttons_gap_design_px = 4.0F;
constexpr float video_strip_design_px = 32.0F;
constexpr float video_button_inset_design_px = 8.0F;
constexpr float video_bar_height_design_px = 48.0F;
constexpr float video_bar_margin_design_px = 8.0F;
constexpr float video_bar_padding_design_px = 8.0F;
constexpr float video_bar_gap_design_px = 4.0F;

float design_rems(float design_px) {
    return design_px / design_rem_px;
}

std::size_t current_track_sectors(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    if (!global || !global->track || !global->track->track)
        return 0;
    return global->track->track->sectors().size();
}

// The page's side column needs its width by the rows it holds: plot rows need the widest.
struct SideColumnRows {
    bool any = false;
    bool plot = false;
};

SideColumnRows side_column_rows(const TelemetryPage& page) {
    SideColumnRows rows{.any = !page.column_rows.empty()};
    rows.plot = std::ranges::any_of(page.column_rows,
                                    [](const PageRow& row) { return row.kind == RowKind::Plot; });
    return rows;
}

float side_column_min_px(const SideColumnRows& rows, float rem) {
    const float design_px = rows.plot  ? side_column_plots_min_design_px
                            : rows.any ? side_column_rows_min_design_px
                                       : side_column_min_design_px;
    return design_rems(design_px) * rem;
}

bool video_popped_out(const kui::App& app) {
    const auto* panel = app.try_global<VideoPanelEntity>();
    return panel && app.read(panel->entity).popout_window().has_value();
}

// Applies a change of the page's settings that only its own controls make; the page refuses
// nothing of it but widths it checks itself, and a refused width leaves the stored ones.
void configure_page(const kui::Entity<TelemetryPage>& page, const PageSettingsPatch& patch,
                    kui::App& app) {
    app.update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        (void)p.apply_settings_patch(patch, true, cx);
    });
}

kui::AnyElement strip_icon_button(std::string id, kui::SharedString icon, std::string tooltip,
                                  float width_rems, float height_rems, bool disabled,
                                  kui::ClickHandler press) {
    return kui::into_any(
        orsolt::ui::Button(std::move(id))
            .icon(orsolt::ui::Icon(kui::SharedString(icon))
                      .w(kui::rems(design_rems(strip_icon_design_px)))
                      .h(kui::rems(design_rems(strip_icon_design_px))))
            .accessible_label(tooltip)
            .tooltip(std::move(tooltip))
            .variant({design::ButtonKind::transparent_icon, {}})
            .disabled(disabled)
            .style(kui::StyleRefinement().w(kui::rems(width_rems)).h(kui::rems(height_rems)))
            .on_click(std::move(press)));
}

// The panel of the selected laps' videos, or an empty area where the app has none or shows it
// elsewhere (full screen, or in a window of its own). Its title starts after the hide button
// that lies over its top left corner.
kui::AnyElement video_panel_view(kui::Window& window, kui::App& app) {
    const auto* panel = app.try_global<VideoPanelEntity>();
    const float title_lead_rems =
        design_rems(video_button_inset_design_px) + video_toggle_button_rems;
    if (panel && !app.read(panel->entity).popout_window() && !docked_video_fullscreen(app))
        return app.update(panel->entity, [&](VideoPanel& p, kui::Context<VideoPanel>& c) {
            return p.render(window, c, title_lead_rems);
        });
    auto video_area = kui::div();
    video_area.id("video-area").size_full();
    return kui::into_any(std::move(video_area));
}

// Hides or shows the page's videos; the page draws itself again.
kui::ClickHandler set_videos_hidden(const kui::Entity<TelemetryPage>& page, bool hidden) {
    return [page = page.downgrade(), hidden](const kui::ClickEvent&, kui::Window&, kui::App& a) {
        if (const auto strong = page.upgrade())
            configure_page(*strong, PageSettingsPatch{.video_collapsed = hidden}, a);
    };
}

// The videos in the side column, with the button that hides them over their top left corner.
kui::AnyElement video_region(std::uint64_t sequence, const kui::Entity<TelemetryPage>& page,
                             kui::Window& window, kui::App& app) {
    const float inset_rems = design_rems(video_button_inset_design_px);
    auto button = kui::div();
    button.absolute()
        .top(kui::rems(inset_rems))
        .left(kui::rems(inset_rems))
        .child(video_toggle_button(fmt::format("collapse-video-{}", sequence), false,
                                   set_videos_hidden(page, true)));
    auto region = kui::div();
    region.id("video-panel-region")
        .relative_position()
        .size_full()
        .child(video_panel_view(window, app))
        .child(std::move(button));
    // The expand key finds the videos under the pointer by where they were drawn.
    if (const auto* panel = app.try_global<VideoPanelEntity>())
        region.child(view_bounds_probe(panel->entity.id()));
    return kui::into_any(std::move(region));
}

// Hidden videos above the side column's rows: a bar with the button that shows them again.
kui::AnyElement hidden_videos_bar(std::uint64_t sequence, const kui::Entity<TelemetryPage>& page) {
    auto bar = kui::div();
    bar.id("video-panel-collapsed-bar")
        .flex()
        .flex_row()
        .items_center()
        .w_full()
        .h(kui::rems(design_rems(video_bar_height_design_px)))
        .px(kui::rems(design_rems(video_bar_padding_design_px)))
        .gap(kui::rems(design_rems(video_bar_gap_design_px)))
        .bg(design::design_color("app"))
        .child(video_toggle_button(fmt::format("expand-video-{}", sequence), true,
                                   set_videos_hidden(page, false)))
        .child(kui::text(kui::SharedString(std::string(hidden_videos_bar_label))));
    // The margin on every side, kept inside the column's width.
    auto margin = kui::div();
    margin.flex_shrink_0()
        .w_full()
        .p(kui::rems(design_rems(video_bar_margin_design_px)))
        .child(std::move(bar));
    return kui::into_any(std::move(margin));
}

// Hidden videos beside a side column without rows: the thin strip that takes the column's place,
// its button at the top.
kui::AnyElement hidden_videos_strip(std::uint64_t sequence,
                                    const kui::Entity<TelemetryPage>& page) {
    auto button = kui::div();
    button.absolute()
        .top(kui::rems(design_rems(video_button_inset_design_px)))
        .left(kui::px(0))
        .right(kui::px(0))
        .flex()
        .justify_center()
        .child(video_toggle_button(fmt::format("expand-video-{}", sequence), true,
                                   set_videos_hidden(page, false)));
    auto strip = kui::div();
    strip.id("video-panel-collapsed")
        .role(kui::AccessRole::group)
        .aria_label(kui::SharedString(std::string(side_column_label)))
        .relative_position()
        .size_full()
        .bg(design::design_color("app"))
        .child(std::move(button));
    return kui::into_any(std::move(strip));
}

}  // namespace

float files_column_width_px(bool collapsed, std::size_t sector_count, float rem_size_px) {
    const float scale = rem_size_px / design_rem_px;
    if (collapsed)
        return collapsed_files_strip_design_px * scale;
    const float width =
        std::max(files_column_min_design_px,
                 lap_table_fixed_columns_design_px + sectors_column_width_px(sector_count));
    return width * scale;
}

std::string page_columns_id(std::uint64_t sequence, bool video_collapsed, bool popped_out,
                            bool has_rows, bool wide_row, bool files_collapsed,
                            std::uint64_t layout_restores) {
    return fmt::format("page-columns-{}-{}-{}-{}-{}-{}-{}", sequence, video_collapsed, popped_out,
                       has_rows, wide_row, files_collapsed, layout_restores);
}

std::optional<std::array<float, 3>> dragged_column_widths(const std::array<float, 3>& stored,
                                                          const SidePanelSizes& dragged) {
    if (std::isnan(stored[0]))  // the page would refuse the whole patch for it
        return std::array<float, 3>{
            application::records::workspace_document::default_column_widths_rems[0],
            dragged.first_rems, dragged.second_rems};
    if (dragged.first_rems == stored[1] && dragged.second_rems == stored[2])
        return std::nullopt;
    return std::array<float, 3>{stored[0], dragged.first_rems, dragged.second_rems};
}

// The collapsed files strip: the button that shows the files again, Load Data and the lap
// details, and the tool groups at the strip's foot.
kui::AnyElement Root::collapsed_files_strip(std::uint64_t sequence,
                                            const kui::Entity<TelemetryPage>& page,
                                            kui::Window& window, kui::App& app) const {
    auto expand = strip_icon_button(
        fmt::format("expand-files-{}", sequence), IconName::path(IconName::figma_chevron_right),
        std::string(files_panel_expand_tooltip), design_rems(collapsed_files_strip_design_px),
        design_rems(strip_expand_height_design_px), false,
        [page = page.downgrade()](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            if (const auto strong = page.upgrade())
                configure_page(*strong, PageSettingsPatch{.files_collapsed = false}, a);
        });
    const float button_rems = design_rems(strip_button_design_px);
    auto load = strip_icon_button(
        fmt::format("load-telemetry-collapsed-{}", sequence), "icons/plus.svg",
        label_with_shortcut("Load Data", ShortcutId::GeneralLoadData, ShortcutPlatform::other),
        button_rems, button_rems, false, [](const kui::ClickEvent&, kui::Window& w, kui::App&) {
            (void)w.dispatch_action(LoadTelemetry{});
        });
    const bool has_laps = files_panel_.has_lap_details && files_panel_.has_lap_details(app);
    auto details = strip_icon_button(
        fmt::format("lap-details-collapsed-{}", sequence), "icons/table.svg",
        label_with_shortcut("Lap details", ShortcutId::ViewsExpand, ShortcutPlatform::other),
        button_rems, button_rems, !has_laps,
        [open = files_panel_.open_lap_details](const kui::ClickEvent&, kui::Window& w,
                                               kui::App& a) {
            if (open)
                open(w, a);
        });
    auto buttons = kui::div();
    buttons.flex()
        .flex_row()
        .w_full()
        .items_center()
        .justify_center()
        .py(kui::rems(design_rems(strip_buttons_padding_design_px)))
        .gap(kui::rems(design_rems(strip_buttons_gap_design_px)))
        .child(std::move(load))
        .child(std::move(details));
    // The tool groups sit at the foot of the strip, under a space that takes the rest.
    auto tools = kui::div();
    tools.flex().flex_col().flex_grow().w_full().min_h(kui::px(0));
    auto space = kui::div();
    space.flex_grow();
    tools.child(std::move(space));
    if (files_panel_.compact_toolbar)
        for (PanelSection& section :
             files_panel_.compact_toolbar(fmt::format("collapsed-{}", sequence), window, app))
            tools.child(std::move(section).render(true, app));
    auto rest = kui::div();
    rest.flex()
        .flex_col()
        .flex_grow()
        .flex_shrink()
        .min_h(kui::px(0))
        .w_full()
        .child(std::move(buttons))
        .child(std::move(tools));
    auto strip = kui::div();
    strip.id("files-panel-collapsed")
        .role(kui::AccessRole::group)
        .aria_label(kui::SharedString(std::string(files_column_label)))
        .flex()
        .flex_col()
        .flex_shrink_0()
        .w(kui::rems(design_rems(collapsed_files_strip_design_px)))
        .h_full()
        .m(kui::rems(design_rems(strip_margin_design_px)))
        .overflow_hidden()
        .bg(design::design_color("app"))
        .child(std::move(expand))
        .child(std::move(rest));
    return kui::into_any(std::move(strip));
}

kui::AnyElement Root::files_column(float width_px, kui::App& app) const {
    auto column = kui::div();
    column.id("files-panel-region")
        .role(kui::AccessRole::group)
        .aria_label(kui::SharedString(std::string(files_column_label)))
        .relative_position()
        .flex()
        .flex_col()
        .flex_shrink_0()
        .h_full()
        .w(kui::px(width_px))
        .overflow_hidden();
    if (!files_panel_.view.empty()) {
        column.child(files_panel_.view);
        // The expand key finds the files panel under the pointer by where it was drawn.
        column.child(view_bounds_probe(files_panel_.view.entity_id()));
    }
    column.child(drop_highlight(drop_highlights().telemetry, app));
    return kui::into_any(std::move(column));
}

kui::AnyElement Root::page_area(kui::App& app) const {
    auto area = kui::div();
    area.id("page-area")
        .relative_position()
        .flex()
        .flex_col()
        .flex_grow()
        .min_w(kui::px(0))
        .h_full()
        .overflow_hidden();
    if (has_active_page() && !pages_[active_page_].view.empty())
        area.child(pages_[active_page_].view);
    area.child(drop_highlight(drop_highlights().layout_or_page, app));
    return kui::into_any(std::move(area));
}

kui::AnyElement Root::render_body(kui::Window& window, kui::Context<Root>& cx) const {
    kui::App& app = cx.app();
    if (!has_active_page())
        return kui::into_any(kui::div().size_full());  // no columns, nothing to drop files on
    const float rem = window.rem_size();
    const float gap_px = design_rems(files_column_gap_design_px) * rem;
    const auto page = pages_[active_page_].view.downcast<TelemetryPage>();
    if (!page) {  // a page without settings of its own: the files column at its width beside it
        auto row = kui::div();
        row.flex().flex_row().size_full().gap(kui::px(gap_px));
        row.child(files_column(files_column_width_px(false, current_track_sectors(app), rem), app))
            .child(page_area(app));
        return kui::into_any(std::move(row));
    }
    const TelemetryPage& shown = page->read(app);
    if (shown.has_selected_item(app))  // an expanded plot or widget alone takes the whole body
        return kui::into_any(kui::div().size_full().child(pages_[active_page_].view));
    const std::uint64_t sequence = pages_[active_page_].sequence;
    const auto& layout = shown.layout;
    const float files_px =
        files_column_width_px(layout.files_collapsed, current_track_sectors(app), rem);
    const float padding_px = design_rems(panel_padding_design_px) * rem;
    auto files = layout.files_collapsed ? collapsed_files_strip(sequence, *page, window, app)
                                        : files_column(files_px, app);
    auto left = kui::div();
    left.flex().flex_row().size_full().child(std::move(files)).child(page_area(app));
    const SideColumnRows rows = side_column_rows(shown);
    const bool popped_out = video_popped_out(app);
    if (popped_out && !rows.any)
        return kui::into_any(std::move(left));  // no divider, so no gap before the page
    left.gap(kui::px(gap_px));
    // Hidden videos beside no rows leave only the thin strip, which no drag widens.
    const bool strip_only = !rows.any && layout.video_collapsed;
    left.pr(kui::px(padding_px));
    auto right = kui::div();
    right.size_full().pl(kui::px(padding_px));
    if (strip_only)
        right.child(hidden_videos_strip(sequence, *page));
    else
        right.child(side_column(sequence, !popped_out && !layout.video_collapsed,
                                !popped_out && layout.video_collapsed, window, cx));
    const float strip_px = design_rems(video_strip_design_px) * rem;
    const float fixed_px = files_px + gap_px;
    const SidePanelResize resize = SidePanelResize::for_rem(
        layout_state_ ? std::optional(layout_state_->downgrade()) : std::nullopt, fixed_px, rem);
    return orsolt::ui::ResizablePanelGroup(
               kui::SharedString(page_columns_id(sequence, layout.video_collapsed, popped_out,
                                                 rows.any, rows.plot, layout.files_collapsed,
                                                 shown.layout_restores)))
        .on_resize(
            [resize, strip_only, page = page->downgrade()](
                const kui::Entity<orsolt::ui::ResizableState>& group, kui::Window&, kui::App& a) {
                const auto strong = page.upgrade();
                if (!strong)
                    return;  // a page closed meanwhile keeps nothing
                const auto& stored = strong->read(a).layout.column_widths_rems;
                // Dragging the strip keeps the widths the videos come back at.
                const auto sizes = strip_only ? std::optional(SidePanelSizes{stored[1], stored[2]})
                                              : on_side_panel_resize(resize, group, a);
                if (!sizes)
                    return;
                if (const auto widths = dragged_column_widths(stored, *sizes))
                    configure_page(*strong, PageSettingsPatch{.column_widths_rems = *widths}, a);
            })
        .child(orsolt::ui::ResizablePanel()
                   .initial_size(fixed_px + rem * layout.column_widths_rems[1])
                   .size_range(fixed_px + side_panel_minimum_rems * rem,
                               orsolt::ui::panel_size_unbounded)
                   .child(std::move(left)))
        .child(orsolt::ui::ResizablePanel()
                   .initial_size(rem * layout.column_widths_rems[2])
                   .size_range(strip_only ? strip_px : side_column_min_px(rows, rem),
                               strip_only ? strip_px : orsolt::ui::panel_size_unbounded)
                   .child(std::move(right)))
        .render(window, app);
}

// The page's side column, so that rows can be dropped and added there.
kui::AnyElement Root::side_column(std::uint64_t sequence, bool videos_here, bool videos_bar,
                                  kui::Window& window, kui::Context<Root>& cx) const {
    const auto page = pages_[active_page_].view.downcast<TelemetryPage>();
    std::optional<kui::AnyElement> videos;
    if (videos_here)
        videos = video_region(sequence, *page, window, cx.app());
    std::optional<kui::AnyElement> bar;
    if (videos_bar)
        bar = hidden_videos_bar(sequence, *page);
    auto drawn = cx.app().update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
        return p.render_column(std::move(videos), std::move(bar), window, pcx);
    });
    auto holder = kui::div();
    holder.id("side-column")
        .role(kui::AccessRole::group)
        .aria_label(kui::SharedString(std::string(side_column_label)))
        .flex()
        .flex_col()
        .size_full()
        .overflow_hidden()
        .child(std::move(drawn));
    return kui::into_any(std::move(holder));
}

}  // namespace kelvanor::desk::root
