// Drawing the lap details table: a header row of sort headers over a body of group rows and lap
// rows. The first four columns (colour, lap, reference, time) stay in place while the sector and
// metric columns scroll sideways with a horizontal wheel (or shift and the wheel); the body
// scrolls vertically below the header, so the header and the frozen columns always show.

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk/components/form_fields/color_picker_field.hpp"
#include "kelvanor-desk/components/lap_markers/lap_markers.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/lap_details/lap_details_edits.hpp"
#include "kelvanor-desk/lap_details/lap_details_geometry.hpp"
#include "kelvanor-desk/lap_details/lap_details_metric_samples.hpp"
#include "kelvanor-desk/lap_details/lap_details_table.hpp"
#include "kelvanor-desk/lap_details/lap_details_title_bar.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "orsolt-ui/composition/table_shapes.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/radio/radio.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/scroll/scrollbar.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
using Weak = kui::WeakEntity<LapDetailsTable>;

constexpr float colour_column_px = 20;
constexpr float lap_column_px = 52;
constexpr float reference_column_px = 52;
constexpr float time_column_px = 96;
constexpr float frozen_px = lap_details_frozen_design_px;
// The four fixed columns must fill the shared frozen width exactly: 20 + 52 + 52 + 96. A change to
// one of them alone fails to compile instead of shifting the cells against the header and the
// scrollbar's left edge.
static_assert(colour_column_px + lap_column_px + reference_column_px + time_column_px == frozen_px);
constexpr float group_row_px = lap_details_group_row_design_px;

constexpr float optimal_gap_px = lap_details_optimal_gap_design_px;
// The fixed columns' headers are padded less than the scrolling ones.
constexpr float fixed_header_padding_px = 4;
constexpr float limit_notice_padding_px = 12;

float geometry_px(const char* token) {
    return design::design_geometry(token) * design::design_px_per_rem;
}

// A design length is turned into rems, so it follows the window's font scale when it is laid out.
// At 16 design pixels per rem, 20 becomes 1.25 rem.
kui::AbsoluteLength dp(float px) {
    return kui::rems(px / design::design_px_per_rem);
}

// The same scaling as dp, but resolved to window pixels at once, for places that need a number. At
// 16 design pixels per rem and a window rem of 20, a length of 20 gives 25 pixels, the size dp(20)
// has in that window.
float window_px(float design_px, const kui::Window& window) {
    return design_px * window.rem_size() / design::design_px_per_rem;
}

kui::Hsla theme_color(const kui::App& app, std::size_t entry) {
    return kit::Theme::global(app).colors.values[entry];
}

// Pointer and scroll handlers change the table through here, so that a change to its state comes
// with a redraw. They keep the weak handle, which means that drawn elements do not prolong the
// table's life.
void update(const Weak& weak, kui::App& app, const std::function<void(LapDetailsTable&)>& change) {
    (void)app.update(weak, [&](LapDetailsTable& t, kui::Context<LapDetailsTable>& cx) {
        change(t);
        cx.notify();
    });
}

bool holds(const std::optional<std::uint64_t>& held, std::uint64_t key) {
    return held.has_value() && *held == key;
}

kui::Div number_text(const std::string& text, kui::Hsla color, int weight = 400) {
    auto cell = kui::div();
    design::apply_type_spec(std::move(cell), design::TypeRole::TableNumber);
    cell.flex()
        .font_family("Noto Sans Mono")
        .font_weight(weight)
        .text_color(color)
        .child(kui::text(kui::SharedString(text)));
    return cell;
}

// A header cell: its label and, on the sorted column only, the arrow of the sort's direction.
// Every header ends in the divider of the column under it; the fixed columns' are padded less.
kui::Div sort_header(std::string id, std::string label, float width_px, SortColumn column,
                     const std::optional<SavedDetailSort>& sort, const Weak& table, kui::App& app) {
    const bool scrolling =
        column.kind == SortColumnKind::sector || column.kind == SortColumnKind::metric;
    auto text = kui::div();
    design::apply_type_spec(std::move(text), design::TypeRole::L1);
    text.font_weight(500)
        .whitespace_nowrap()
        .text_color(theme_color(app, kit::theme_entry::foreground))
        .child(kui::text(kui::SharedString(std::move(label))));
    auto content = kui::div();
    content.flex().flex_row().items_center().min_w(kui::px(0)).gap(dp(geometry_px("sort_gap")));
    content.child(std::move(text));
    // The comparison covers the kind and the index, so sorting by sector 1 puts no arrow on sector
    // 2 or on metric 1.
    if (sort && sort_column_of(*sort) == column) {
        auto arrow = kui::svg();
        arrow
            .path(sort->direction == SavedSortDirection::descending
                      ? IconName::path(IconName::arrow_down)
                      : IconName::path(IconName::arrow_up))
            .size(dp(geometry_px("sort_glyph")))
            .flex_none()
            .text_color(theme_color(app, kit::theme_entry::foreground));
        content.child(std::move(arrow));
    }
    // The width is set as both width and minimum and the cell does not flex. A long label is
    // therefore clipped instead of pushing the headers out of line with the cells below them.
    auto cell = kui::div();
    cell.id(kui::ElementId(kui::SharedString(id)))
        .flex()
        .flex_none()
        .items_center()
        .h_full()
        .w(kui::px(width_px))
        .min_w(kui::px(width_px))
        .px(dp(scrolling ? geometry_px("table_padding_x") : fixed_header_padding_px))
        .overflow_hidden()
        .cursor_pointer();
    cell = kit::hover_bg_color(std::move(cell), theme_color(app, kit::theme_entry::hover));
    cell.role(kui::AccessRole::button)
        .aria_label(kui::SharedString(id))
        .on_click([column, table](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            toggle_lap_details_sort(a, table, column);
            a.refresh_windows();
        })
        .child(std::move(content))
        .border_r(dp(geometry_px("table_divider_width")))
        .border_color(design::design_color("table_divider"));
    return cell;
}

// The columns' sideways position as the horizontal scrollbar sees it: the scrolling columns are
// its content, and a move lands in the table's own position.
class ColumnsScroll final : public orsolt::ui::ScrollbarHandle {
  public:
    // The measurements are those of the render that made the handle. Each render makes a new one,
    // so a change of width or columns reaches the scrollbar with the next drawing.
    ColumnsScroll(Weak table, kui::App& app, float content_px, float max_scroll_px,
                  float scroll_x_px)
        : table_(std::move(table)),
          app_(&app),
          content_px_(content_px),
          max_scroll_px_(max_scroll_px),
          scroll_x_px_(scroll_x_px) {}
    // The scrollbar counts the content's offset, which is negative once the content has moved
    // left, while the table stores a positive distance: 120 scrolled is an offset of -120.
    kui::Point offset() const override { return {-scroll_x_px_, 0.0F}; }
    void set_offset(kui::Point offset) override {
        // The position is held between the first column and the limit: with a limit of 300, an
        // offset of -500 lands at 300 and one of 40 at 0. std::clamp requires that the limit is
        // not below 0.
        scroll_x_px_ = std::clamp(-offset.x, 0.0F, max_scroll_px_);
        // The handle's own copy was set just above, so offset() answers with the new position even
        // before the table is drawn again.
        update(table_, *app_, [x = scroll_x_px_](LapDetailsTable& t) { t.scroll_x_px = x; });
    }
    kui::Size content_size() const override { return {content_px_, 0.0F}; }

  private:
    Weak table_;
    kui::App* app_;  // the app outlives every window and its elements
    float content_px_;
    float max_scroll_px_;
    float scroll_x_px_;
};

// The part of a row or of the header that scrolls sideways: clipped, its strip moved left.
kui::Div scrolling_part(kui::Div strip, float scroll_x_px) {
    // The clip may shrink below its content because its minimum width is 0; a flex item would
    // otherwise keep the strip's full width and widen the row. The strip itself does not shrink,
    // and its negative left margin does the scrolling.
    auto clip = kui::div();
    clip.flex().flex_row().flex_grow().h_full().overflow_hidden().min_w(kui::px(0));
    strip.flex().flex_row().flex_none().h_full().ml(kui::px(-scroll_x_px));
    clip.child(std::move(strip));
    return clip;
}

kui::Div frozen_part(float width_px) {
    auto part = kui::div();
    part.flex().flex_row().flex_none().h_full().w(kui::px(width_px)).bg(kui::rgb(0x000000));
    return part;
}

// What the drawing functions share during one render. The references point into the table and into
// locals of render, so an event handler, which runs later, must not capture a Frame; the handlers
// below copy the weak handle and the keys they need.
struct Frame {
    const LapDetailsModel& model;
    const std::vector<float>& widths;
    const std::optional<SavedDetailSort>& sort;
    const LapDetailsTable& table;
    Weak weak;
    kui::Window& window;
    kui::App& app;
};

kui::Div header_row(const Frame& f) {
    auto row = kui::div();
    row.flex()
        .flex_row()
        .flex_none()
        .w_full()
        .h(dp(geometry_px("domain_table_header")))
        .bg(kui::rgb(0x000000));
    auto frozen = frozen_part(window_px(frozen_px, f.window));
    // The colour column gets an empty cell in place of a header, as sanitize_sort accepts no sort
    // by colour. The cell is still needed to keep the headers above their columns.
    frozen.child(kui::div().w(dp(colour_column_px)).flex_none())
        .child(sort_header("lap-details-sort-lap", "Lap", window_px(lap_column_px, f.window),
                           {.kind = SortColumnKind::lap}, f.sort, f.weak, f.app))
        .child(sort_header("lap-details-sort-reference", "Ref",
                           window_px(reference_column_px, f.window),
                           {.kind = SortColumnKind::reference}, f.sort, f.weak, f.app))
        .child(sort_header("lap-details-sort-time", "Time", window_px(time_column_px, f.window),
                           {.kind = SortColumnKind::time}, f.sort, f.weak, f.app));
    row.child(std::move(frozen));
    auto strip = kui::div();
    strip.id("lap-details-scrolling-header");
    const std::size_t sectors = f.model.sectors.size();
    // The widths list the sectors first and the metrics after them, in the order value_cells draws
    // them. With three sectors, position 4 is the metric at index 1. The model must hold a label
    // for each width.
    for (std::size_t i = 0; i < f.widths.size(); ++i) {
        const bool sector = i < sectors;
        const std::uint64_t index = sector ? i : i - sectors;
        strip.child(sort_header(
            (sector ? "lap-details-sort-sector-" : "lap-details-sort-metric-") +
                std::to_string(index),
            sector ? f.model.sectors[i].label : f.model.metric_labels[index], f.widths[i],
            {.kind = sector ? SortColumnKind::sector : SortColumnKind::metric, .index = index},
            f.sort, f.weak, f.app));
    }
    // Header and rows take the same scroll position from the table, which keeps each header above
    // its column while the columns move.
    row.child(scrolling_part(std::move(strip), f.table.scroll_x_px));
    return row;
}

kui::Div group_row(const Frame& f, const LapDetailsGroup& group) {
    const std::uint64_t outing = outing_entity_of(group.outing);
    const bool expanded = f.table.group_expanded(outing);
    auto chevron = kui::svg();
    // The glyph points right; a quarter turn makes it point down for an expanded group.
    chevron.path(IconName::path(IconName::figma_chevron_right))
        .rotate(expanded ? std::numbers::pi_v<float> / 2 : 0.f)
        .size(dp(12))
        .flex_none()
        .text_color(theme_color(f.app, kit::theme_entry::muted_text));
    auto name = kui::div();
    design::apply_type_spec(std::move(name), design::TypeRole::L2);
    name.font_weight(500).child(kui::text(group.title));
    auto count = kui::div();
    design::apply_type_spec(std::move(count), design::TypeRole::L2);
    count.font_family("Noto Sans Mono")
        .h(dp(16))
        .px(dp(4))
        .rounded(dp(3))
        .bg(theme_color(f.app, kit::theme_entry::border))
        .child(kui::text(kui::SharedString(std::to_string(group.counted_rows))));
    auto row = kui::div();
    row.id(kui::ElementId("lap-details-group", outing))
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .gap(dp(4))
        .px(dp(8))
        .w_full()
        .h(dp(group_row_px))
        .bg(kui::rgb(0x000000))
        .border_b(dp(1))
        .border_color(design::design_color("table_divider"))
        .cursor_pointer()
        .role(kui::AccessRole::button)
        .aria_expanded(expanded)
        .aria_label(kui::SharedString("Lap details group " + std::string(group.title.view())))
        .on_click([weak = f.weak, outing](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            // The handler keeps the outing's id and not the group, because the model that owns the
            // group may have been replaced by the time of the click.
            update(weak, a, [outing](LapDetailsTable& t) { t.toggle_group(outing); });
        })
        .child(std::move(chevron))
        .child(std::move(name))
        .child(std::move(count));
    // The outing's header carries the same mark: its file came from the cloud.
    if (group.outing_flag != 0) {
        auto mark = kui::svg();
        mark.path("icons/figma-cloud.svg")
            .size(dp(12))
            .flex_none()
            .text_color(theme_color(f.app, kit::theme_entry::primary));
        row.child(std::move(mark));
    }
    return row;
}

// What body works out once for a row and hands to the functions that draw its cells, so that they
// agree on selection, highlight and group bests.
struct RowFacts {
    bool selected = false;
    bool highlighted = false;
    bool striped = false;
    bool is_reference = false;
    std::uint64_t outing = 0;
    double group_best = no_best_time;
    // Borrowed from a local in body's loop over the groups, so it is valid only while the row is
    // being built. value_cells dereferences it without a check, which means it must be set before
    // a row is drawn.
    const std::vector<double>* group_sectors = nullptr;
};

// The lap's label, the live dot for the lap still being recorded, the label wrapped in the
// partial lap marker for an in- or out-lap.
kui::Div lap_label_cell(const LapDetailsRow& row, kui::Hsla label_color, kui::Window& window,
                        kui::App& app) {
    auto lap = kui::div();
    lap.w(dp(lap_column_px)).flex_none().flex().px(dp(4)).items_center();
    // The current lap is tested first since its label is empty. The two flags come from one lap
    // kind, so a row does not have both.
    if (row.current)
        lap.child(live_lap_indicator(kui::ElementId("live-lap-details", row.key), window, app));
    else if (row.in_or_out)
        lap.child(partial_lap_marker(kui::ElementId("partial-lap-details", row.key),
                                     kui::into_any(number_text(row.label, label_color))));
    else
        lap.child(number_text(row.label, label_color));
    return lap;
}

// A selected lap's colour opens the chooser of the lap colours; a lap not selected has none, so
// its swatch shows the border colour and chooses nothing.
kui::AnyElement lap_color_cell(const LapTableEntry& entry, const RowFacts& facts,
                               kui::Window& window, kui::App& app) {
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    const SelectedLapEntry* selected = app.read(selection).find(entry.key());
    // Both tests are needed: the flag is what the row was drawn with, and the pointer is what the
    // colour is read from below. Without a selected entry there is no colour index to offer.
    if (!facts.selected || selected == nullptr)
        return ColorButton{.color = theme_color(app, kit::theme_entry::border),
                           .highlighted = facts.highlighted}
            .render();
    const kui::EntityId lap = entry.key();
    // The handler keeps just the lap's id and looks the entry up again when a colour is chosen,
    // since the selection may have changed in between. If the lap is no longer selected nothing is
    // set. Its time and distance offsets are passed back as held, so a new colour does not disturb
    // the lap's alignment.
    auto choose = [lap](std::size_t position, kui::Window&, kui::App& a) {
        a.update(a.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     if (const SelectedLapEntry* held = laps.find(lap))
                         set_presentation(laps, cx, lap, position, held->time_offset_seconds,
                                          held->distance_offset_meters);
                 });
        a.refresh_windows();
    };
    return color_picker_field(
        lap_color_choices(static_cast<std::size_t>(selected->color_index), std::move(choose)),
        fmt::format("lap-details-color-picker-{}", lap), true, window, app, facts.highlighted);
}

kui::Div frozen_cells(const Frame& f, const LapDetailsRow& row, const RowFacts& facts) {
    const LapTableEntry& entry = f.model.entries.at(row.key);
    auto part = frozen_part(window_px(frozen_px, f.window));
    auto colour = kui::div();
    colour.id(kui::ElementId("lap-details-color", row.key))
        .w(dp(colour_column_px))
        .flex_none()
        .flex()
        .items_center()
        .justify_center()
        .child(lap_color_cell(entry, facts, f.window, f.app));
    // A selected lap's chooser takes its own clicks; the row's selection toggle never sees them.
    if (facts.selected)
        colour.on_click(
            [](const kui::ClickEvent&, kui::Window& w, kui::App&) { w.stop_propagation(); });
    // Highlighted covers selected and hovered rows alike, so a lap's label brightens under the
    // pointer before it is selected.
    const kui::Hsla label_color = theme_color(
        f.app, facts.highlighted ? kit::theme_entry::foreground : kit::theme_entry::muted_text);
    auto lap = lap_label_cell(row, label_color, f.window, f.app);
    // The reference can be chosen among the selected laps only; on any other row the radio is
    // disabled.
    auto radio = kit::Radio("lap-details-reference", row.key)
                     .checked(facts.is_reference)
                     .disabled(!facts.selected)
                     .on_click([entry](bool checked, kui::Window&, kui::App& a) {
                         // Only a change to checked is acted on, so this control can move the
                         // reference to another lap but cannot clear it.
                         if (checked)
                             set_reference_lap(a, entry);
                     })
                     .render(f.window, f.app);
    radio.aria_label(kui::SharedString("Ref"));  // named, though it shows no text
    auto reference = kui::div();
    reference.w(dp(reference_column_px))
        .flex_none()
        .px(dp(4))
        .items_center()
        .child(std::move(radio));
    // The loaded-wide best comes with the model, while the group's best was computed by body for
    // this group. Comparing with another group's best would mark the wrong lap.
    const LapTimeTone tone = details_time_tone(row, f.model.best_lap, facts.group_best);
    auto time = number_text(row.time_text, lap_time_tone_color(tone, facts.highlighted, f.app));
    time.w(dp(time_column_px)).flex_none().px(dp(4)).items_center();
    part.child(std::move(colour))
        .child(std::move(lap))
        .child(std::move(reference))
        .child(std::move(time));
    return part;
}

// A sector cell's click: the lap is shown, the views zoom to the sector and the table closes.
void jump_to_sector(const Weak& weak, const LapTableEntry& entry, std::size_t sector,
                    kui::Window& window, kui::App& app) {
    // The selection is a toggle, so calling it for a lap that is already selected would hide the
    // very lap the jump is meant to show.
    if (!app.read(app.global<SelectedLapsEntity>().entity).contains(entry.key()))
        toggle_lap_selection(app, entry);
    zoom_to_sector(app, sector);
    // The hover is cleared by hand because the table is about to close under the pointer. A key
    // left behind would light up a cell the next time the table is drawn.
    update(weak, app, [](LapDetailsTable& t) {
        t.hovered_sector.reset();
        t.hovered_row.reset();
    });
    if (auto table = weak.upgrade())
        close_lap_details(*table, window, app);
}

kui::Div value_cells(const Frame& f, const LapDetailsRow& row, const RowFacts& facts) {
    auto strip = kui::div();
    const std::size_t sectors = f.model.sectors.size();
    for (std::size_t i = 0; i < f.widths.size(); ++i) {
        LapTimeTone tone;
        // The dash remains for a row whose lap did not resolve, as its sector list is empty; where
        // the row has an entry, the entry's own text replaces it.
        std::string text = "-";
        bool hovered = false;
        if (i < sectors) {
            // The column's best and the group's best are both indexed by sector without a check.
            // That holds because the group's list is made with the model's number of sectors.
            tone = details_sector_tone(row, i, f.model.sectors[i].best, (*facts.group_sectors)[i]);
            if (i < row.sector_values.size())
                text = row.sector_values[i].text;
            // An empty optional does not equal any pair, so with no hovered sector this is false
            // for all cells. The row's key is part of the pair, so just one cell of the column
            // reacts.
            hovered = f.table.hovered_sector == std::pair{row.key, i};
        } else {
            const std::size_t m = i - sectors;
            tone = details_metric_tone(row, m, f.model.metric_has_better[m],
                                       f.model.metric_bests[m], facts.outing);
            if (m < row.metric_values.size())
                text = row.metric_values[m].text;
        }
        kui::Hsla color = lap_time_tone_color(tone, facts.highlighted, f.app);
        // A muted value lights up under the pointer, as the cell's click is there to take.
        if (hovered && tone == LapTimeTone::Muted)
            color = theme_color(f.app, kit::theme_entry::foreground);
        auto cell = kit::table_cell_px(f.widths[i]);
        // The width comes from the same list as the header's and is the minimum as well, so long
        // and short values leave the column equally wide.
        cell.min_w(kui::px(f.widths[i]))
            .justify_end()
            .child(number_text(text, color, hovered ? 700 : 400));
        // The sector jump closes the table it was clicked in; the settings' copy has none.
        if (i < sectors && i < row.sector_values.size() && row.sector_values[i].value &&
            !f.table.headerless) {
            const std::pair<std::uint64_t, std::size_t> key{row.key, i};
            cell.id(kui::ElementId("lap-details-sector", i))
                .role(kui::AccessRole::button)
                .aria_label(kui::SharedString(fmt::format("lap details sector {} {}", row.key, i)))
                .on_hover([weak = f.weak, key](bool entered, kui::Window&, kui::App& a) {
                    // Leaving clears the hover only while it is still this cell's. When the
                    // pointer moves on, the next cell's entering may be handled first, and
                    // clearing without the test would wipe out the new hover.
                    update(weak, a, [&](LapDetailsTable& t) {
                        if (entered)
                            t.hovered_sector = key;
                        else if (t.hovered_sector == key)
                            t.hovered_sector.reset();
                    });
                })
                .on_click([weak = f.weak, entry = f.model.entries.at(row.key), i](
                              const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                    w.stop_propagation();  // the row under it would toggle the selection
                    jump_to_sector(weak, entry, i, w, a);
                });
        }
        strip.child(std::move(cell));
    }
    return strip;
}

kui::Div lap_row(const Frame& f, const LapDetailsRow& row, const RowFacts& facts) {
    const LapTableEntry& entry = f.model.entries.at(row.key);
    auto line = kui::div();
    line.id(kui::ElementId("lap-details-row", row.key))
        .flex()
        .flex_row()
        .flex_none()
        .w_full()
        .h(dp(geometry_px("domain_table_row")))
        .bg(lap_row_background(facts.striped, facts.selected, holds(f.table.hovered_row, row.key)))
        .role(kui::AccessRole::list_item)
        .aria_label(kui::SharedString("lap details " + std::to_string(row.key)))
        .aria_selected(facts.selected)
        .on_hover([weak = f.weak, key = row.key](bool entered, kui::Window&, kui::App& a) {
            // The same rule as for the sectors holds for the row: it clears the hover only if the
            // stored key is its own, so the order of leaving and entering between two rows does
            // not matter.
            update(weak, a, [&](LapDetailsTable& t) {
                if (entered)
                    t.hovered_row = key;
                else if (holds(t.hovered_row, key))
                    t.hovered_row.reset();
            });
        })
        .on_click([entry](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            toggle_lap_selection(a, entry);
        });
    // A line above the optimal lap sets it apart from the laps that were driven.
    if (row.optimal)
        line.border_t(dp(1)).border_color(design::design_color("table_divider"));
    auto frozen = frozen_cells(f, row, facts);
    frozen.id(kui::ElementId("lap-details-frozen-row", row.key));
    auto values = value_cells(f, row, facts);
    values.id(kui::ElementId("lap-details-value-content", row.key));
    auto scrolling = scrolling_part(std::move(values), f.table.scroll_x_px);
    scrolling.id(kui::ElementId("lap-details-value-row", row.key));
    line.child(std::move(frozen)).child(std::move(scrolling));
    return line;
}

// What the body shows in place of its rows while the loaded outings pass the all-lap limits.
kui::Div limit_notice(const std::string& message) {
    auto text = kui::div();
    design::apply_type_spec(std::move(text), design::TypeRole::L2);
    text.id("lap-details-limit")
        .p(dp(limit_notice_padding_px))
        .text_color(design::design_color("muted"))
        .child(kui::text(kui::SharedString(message)));
    return text;
}

// Measures the body as laid out; a new width draws the table again, so that its scroll limit
// and a pending metric request follow the width.
kui::AnyElement body_width_probe(std::shared_ptr<float> width_px) {
    auto probe = kui::canvas(
        [width_px](kui::Bounds bounds, kui::Window& window, kui::App&) {
            // An unchanged width must end here. The refresh below draws the table again and runs
            // this probe again, so without the test the window would be redrawn without end.
            if (*width_px == bounds.size.width)
                return;
            *width_px = bounds.size.width;
            window.refresh();
        },
        [](kui::Bounds, kui::Window&, kui::App&) {});
    // Taken out of the flow and stretched over the body, the probe gets the body's bounds without
    // taking room from the rows. It paints nothing.
    probe.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return kui::into_any(std::move(probe));
}

kui::Div body(const Frame& f) {
    // This return comes before anything reads the groups and bests, which the model leaves empty
    // past the limit.
    if (f.model.limit_message) {
        auto area = kui::div();
        area.flex().flex_col().flex_grow().min_h(kui::px(0));
        area.child(limit_notice(*f.model.limit_message));
        return area;
    }
    const auto& selection = f.app.read(f.app.global<SelectedLapsEntity>().entity);
    // Entity ids start at 1, so 0 stands for no reference.
    const std::uint64_t reference = selection.reference ? selection.reference->id() : 0;
    auto list = kui::div();
    list.id("lap-details-scroll-area").flex().flex_col().flex_grow().min_h(kui::px(0));
    // The scroll handle belongs to the table and not to this element, so the vertical position
    // survives the rebuilding of the list at each render.
    list.overflow_y_scroll().track_scroll(f.table.rows_scroll);
    // The count runs on across the groups, so the stripes continue from one outing to the next.
    // Rows of a folded group are skipped and not counted, which keeps the stripes alternating over
    // what is visible.
    std::size_t row_number = 0;
    for (const auto& group : f.model.groups) {
        const std::uint64_t outing = outing_entity_of(group.outing);
        // The group without an outing holds the global optimal lap. It has no header to fold it
        // by, so it is set off by a gap, and by none at all when there is no row above it.
        if (outing != 0)
            list.child(group_row(f, group));
        else if (row_number > 0)
            list.child(kui::div().h(dp(optimal_gap_px)).flex_none());
        if (outing != 0 && !f.table.group_expanded(outing))
            continue;
        // The bests are computed for groups that show their rows only, after the folded ones have
        // been skipped.
        const double best = group_best_time(group);
        // This list must outlive the loop below, because each row's facts point to it.
        const std::vector<double> sectors = group_best_sectors(group, f.model.sectors.size());
        for (const auto& row : group.rows) {
            RowFacts facts{.selected = selection.contains(row.key),
                           .striped = row_number % 2 == 0,
                           .is_reference = reference != 0 && reference == row.key,
                           .outing = outing,
                           .group_best = best,
                           .group_sectors = &sectors};
            // Set after the initialiser since it builds on the selected flag; a hovered row is
            // drawn like a selected one, with full text colours.
            facts.highlighted = facts.selected || holds(f.table.hovered_row, row.key);
            list.child(lap_row(f, row, facts));
            ++row_number;
        }
    }
    // The rows' scrollbar lies over their right edge and shows while the pointer is over it.
    orsolt::ui::Scrollbar bar(orsolt::ui::scrollbar_handle(f.table.rows_scroll),
                              kui::ElementId("lap-details-vertical-scrollbar"));
    bar.axis(orsolt::ui::ScrollbarAxis::Vertical).show(orsolt::ui::ScrollbarShow::OnHover);
    // The layer covers the whole area and is added after the list, so the scrollbar lies over the
    // rows and takes no width from them.
    auto bar_layer = kui::div();
    bar_layer.absolute().top(kui::px(0)).bottom(kui::px(0)).left(kui::px(0)).right(kui::px(0));
    bar_layer.child(std::move(bar));
    auto area = kui::div();
    area.relative_position()
        .flex()
        .flex_col()
        .flex_grow()
        .min_h(kui::px(0))
        .child(std::move(list))
        .child(std::move(bar_layer))
        .child(body_width_probe(f.table.body_width_px));
    return area;
}

// Two words are added in either case, so the entries after them keep their places. A missing time
// gives 0, 0 and a time of 0.0 gives 1, 0; one word alone could not tell them apart. The bits are
// compared exactly, so the smallest change of a best counts.
void add_time(std::vector<std::uint64_t>& key, const std::optional<double>& seconds) {
    key.push_back(seconds.has_value());
    key.push_back(seconds ? std::bit_cast<std::uint64_t>(*seconds) : 0);
}

// What the model is built from, as far as the table can tell it changed. Beside the catalog's
// revision: the loaded-wide bests and the optimal laps, which the panel stores a moment after
// the outings change, and each lap's revision, which rises as a live lap grows in place.
std::vector<std::uint64_t> model_key_of(const LapDetailsTable& table, const FilesPanel& panel,
                                        kui::Window& window, const kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    const auto& reference = selection ? app.read(selection->entity).reference : std::nullopt;
    const auto* settings = app.try_global<AppSettingsEntity>();
    // The rem size is included because the column widths, measured together with the model, depend
    // on it. The reference is here for the sort by reference. Hover, scroll position and folded
    // groups are left out, since they change the drawing but not the model, and including them
    // would rebuild all rows on each pointer move.
    std::vector<std::uint64_t> key{
        panel.catalog_revision,
        current_track_generation(app),
        table.preferences_version,
        table.script_values_version,
        reference ? reference->id() : 0,
        settings ? static_cast<std::uint64_t>(app.read(settings->entity).unit_set) : 0,
        std::bit_cast<std::uint32_t>(window.rem_size()),
        app.read(panel.global_optimal_lap).version};
    add_time(key, panel.best_lap_time);
    for (const auto& best : panel.best_sector_times)
        add_time(key, best);
    for (const auto& outing : panel.outings) {
        const LoadedOuting& state = app.read(outing);
        key.push_back(state.optimal ? app.read(*state.optimal).version : 0);
        for (const auto& lap : state.laps) {
            const RevisionedLap& held = app.read(lap);
            // Revision and completeness share one number without clashing: revision 7 gives 14
            // while the lap is open and 15 once it is complete, and revision 8 starts at 16. A lap
            // that completes without a new revision is thus noticed too.
            key.push_back(held.revision * 2 + (held.complete ? 1 : 0));
        }
    }
    return key;
}

}  // namespace

kui::AnyElement LapDetailsTable::render(kui::Window& window, kui::Context<LapDetailsTable>& cx) {
    // The table holds its panel weakly and may outlive it; without the panel there are no laps to
    // list, so an empty element is drawn.
    auto panel = files_panel.upgrade();
    if (!panel)
        return kui::into_any(kui::div());
    kui::App& app = cx.app();
    // This is a working copy. The next step narrows the metrics to those in force for this
    // drawing, which leaves the saved preferences as they are.
    SavedLapDetailsPreferences preferences = *lap_details_preferences_of(*this, app);
    preferences.metrics = lap_details_metrics_in_force(std::move(preferences.metrics), app);
    // This must run before the key is made: it raises script_values_version when results changed,
    // and the key below picks that up in the same render. The other way round, new results would
    // wait for the next redraw.
    refresh_script_values(app.read(*panel), preferences, cx);
    // Rows, bests and text widths are costly, so they are kept until the key differs. A redraw for
    // a hover or a scroll reuses them. Whatever else the model comes to depend on must be added to
    // the key, or the table would show old values.
    if (auto key = model_key_of(*this, app.read(*panel), window, app); !model || key != model_key) {
        model = std::make_shared<const LapDetailsModel>(
            build_lap_details_model(app, app.read(*panel), preferences, &script_values.values()));
        // The widths follow from the model's texts, so they are measured together with it; widths
        // kept from an earlier model could have too few entries for the new columns.
        column_widths = measure_lap_details_columns(*model, window, app);
        model_key = std::move(key);
    }
    const std::vector<float>& widths = column_widths;
    // The columns are placed after the measuring and before anything is drawn, as the header, the
    // rows and both ways of scrolling use the widths and the limit that result.
    const float max_scroll = place_columns(window);
    report_preferred_size(window, cx);
    const auto sort = sanitize_sort(preferences.sort, preferences.metrics.size());
    const Frame f{.model = *model,
                  .widths = widths,
                  .sort = sort,
                  .table = *this,
                  .weak = cx.weak_entity(),
                  .window = window,
                  .app = app};
    auto root = kui::div();
    root.id("lap-details")
        .key_context("lap-details")
        .track_focus(focus)
        // The expand shortcut closes the table, as its close button does.
        .on_action<ToggleExpandedView>(
            [weak = f.weak](const ToggleExpandedView&, kui::Window& w, kui::App& a) {
                if (auto table = weak.upgrade())
                    close_lap_details(*table, w, a);
            })
        .flex()
        .flex_col()
        .w_full()
        .h(table_height(window))
        .bg(kui::rgb(0x000000))
        .overflow_hidden()
        .on_scroll_wheel([weak = f.weak, max_scroll](const kui::ScrollWheelEvent& event,
                                                     kui::Window& w, kui::App& a) {
            const kui::Point delta = event.delta.pixel_delta(w.rem_size());
            // With shift held, the wheel's vertical movement is taken as sideways movement, which
            // lets an ordinary mouse wheel reach the columns.
            const float dx = event.modifiers.shift ? delta.y : delta.x;
            // A purely vertical turn of the wheel changes nothing here and asks for no redraw; the
            // body's own scroll area deals with it.
            if (dx == 0)
                return;
            update(weak, a, [&](LapDetailsTable& t) {
                // The new position stays within the limit of the render that made this handler:
                // from 40 with dx of -100 and a limit of 120 the sum is 140, so the table stops at
                // 120.
                t.scroll_x_px = std::clamp(t.scroll_x_px - dx, 0.f, max_scroll);
            });
        });
    if (!headerless)
        root.child(lap_details_title_bar(f.weak, files_panel, scroll_x_px, window, app));
    // The columns' scrollbar lies along the table's bottom under the scrolling columns only: its
    // length stands for the width they have beside the frozen part.
    orsolt::ui::Scrollbar columns_bar(
        std::make_shared<ColumnsScroll>(f.weak, app, scroll_width(), max_scroll, scroll_x_px),
        kui::ElementId("lap-details-horizontal-scrollbar"));
    columns_bar.axis(orsolt::ui::ScrollbarAxis::Horizontal)
        .show(orsolt::ui::ScrollbarShow::OnHover);
    auto columns_layer = kui::div();
    // The layer starts where the frozen columns end, so its left edge must be computed from the
    // same width as frozen_part.
    columns_layer.absolute()
        .top(kui::px(0))
        .bottom(kui::px(0))
        .left(kui::px(window_px(frozen_px, window)))
        .right(kui::px(0));
    columns_layer.child(std::move(columns_bar));
    auto table_part = kui::div();
    // The scrollbar's layer is added last, which places it over the header and the body.
    table_part.relative_position()
        .flex()
        .flex_col()
        .flex_grow()
        .min_h(kui::px(0))
        .child(header_row(f))
        .child(body(f))
        .child(std::move(columns_layer));
    // The kit's table frame holds the header and the rows, painted black as the table is.
    auto frame = kit::domain_table_frame();
    frame.flex_grow().bg(kui::rgb(0x000000)).child(std::move(table_part));
    root.child(std::move(frame));
    return kui::into_any(std::move(root));
}

void LapDetailsTable::refresh_script_values(const FilesPanel& panel,
                                            const SavedLapDetailsPreferences& preferences,
                                            kui::Context<LapDetailsTable>& cx) {
    // A closed table keeps no script results and asks for none. Since its entity lives on in the
    // panel, this is what stops its script work between two openings.
    if (!open) {
        script_values.clear(cx.app());
        return;
    }
    // Past the all-lap limits no script runs: the table lists no laps.
    std::vector<LapTableEntry> laps;
    // When the limit is passed the list stays empty, but the refresh below is still called with
    // it, so the cache learns that no laps are wanted.
    if (auto sources = lap_details_sources(cx.app(), panel))
        for (const LapDetailsSource& source : *sources)
            laps.insert(laps.end(), source.laps.begin(), source.laps.end());
    // The version rises only when the refresh reports a change. Raising it at each render would
    // alter the key each time and rebuild the model for nothing.
    if (script_values.refresh(preferences.metrics, laps, cx.entity_id(), cx.app()))
        ++script_values_version;
}

namespace {

// An edited library script reaches the metrics that use it; a saved Current metric opens as
// Max. The app-wide preferences are brought up to date first, the history with them, so that a
// copy following the same scripts then equals them and carries nothing back.
void refresh_metric_scripts(const LapDetailsPreferencesHandle& preferences, kui::App& app) {
    // An empty result means no metric needed an edit, and nothing is replaced then. This matters
    // because a replacement notifies the observers and would redraw the tables that use these
    // preferences.
    if (auto edited = with_metric_aggregations_restored(*lap_details_preferences(app), app)) {
        restore_metric_aggregations_in_history(app);
        replace_lap_details_preferences(app, std::move(*edited));
    }
    // A table that works on the app-wide preferences was brought up to date by the step above; the
    // rest concerns a table with its own copy.
    if (preferences == lap_details_preferences_entity(app))
        return;
    if (auto edited = with_metric_aggregations_restored(*preferences.read(app), app))
        replace_lap_details_preferences(
            app, preferences, std::make_shared<const SavedLapDetailsPreferences>(*edited));
}

}  // namespace

kui::Entity<LapDetailsTable> make_lap_details_table(kui::WeakEntity<FilesPanel> panel,
                                                    bool headerless, float scroll_x_px,
                                                    kui::App& app,
                                                    SharedLapDetailsPreferences own_copy) {
    auto global = lap_details_preferences_entity(app);
    // A given copy gets an entity of its own, so edits in that view stay there. Without one, the
    // app-wide entity is shared and a change in one view shows in the others. If there is no
    // app-wide entity yet, a new one starts from the current app-wide values.
    const LapDetailsPreferencesHandle preferences =
        own_copy || !global
            ? app.new_entity_with(own_copy ? std::move(own_copy) : lap_details_preferences(app))
            : *global;
    auto table = app.new_entity_with(LapDetailsTable{.files_panel = std::move(panel),
                                                     .open = true,
                                                     .headerless = headerless,
                                                     .scroll_x_px = scroll_x_px,
                                                     .preferences = preferences});
    // A change of its preferences, from this view or another, redraws this one.
    auto preference_changes =
        app.observe(preferences, [weak = table.downgrade()](const auto&, kui::App& a) {
            (void)a.update(weak, [](LapDetailsTable& t, kui::Context<LapDetailsTable>& cx) {
                // Raising the version makes the next render see a different key and rebuild the
                // model; the notification alone would redraw the old rows.
                ++t.preferences_version;
                cx.notify();
            });
        });
    // The observation can be made only once the table exists, since it needs the table's weak
    // handle. It is then stored in the table, so both have the same lifetime.
    app.update(table, [&](LapDetailsTable& t, kui::Context<LapDetailsTable>&) {
        t.preferences_changes = std::move(preference_changes);
    });
    // An edited library script reaches the metrics that use it, now and while the table lives.
    refresh_metric_scripts(preferences, app);
    if (const auto* registry = app.try_global<MathChannelRegistryEntity>()) {
        auto changes = app.observe(
            registry->entity, [preferences, weak = table.downgrade()](const auto&, kui::App& a) {
                // The metrics take over the edited scripts first, and the test below then reads
                // the updated list.
                refresh_metric_scripts(preferences, a);
                // A script channel's values are computed again from the library's present script.
                if (std::ranges::any_of(preferences.read(a)->metrics, metric_runs_a_script))
                    (void)a.update(weak, [](LapDetailsTable& t, kui::Context<LapDetailsTable>& cx) {
                        // A script channel can compute differently although the preferences are
                        // the same as before. Their observer stays silent in that case, so the
                        // version has to be raised here.
                        ++t.script_values_version;
                        cx.notify();
                    });
            });
        app.update(table, [&](LapDetailsTable& t, kui::Context<LapDetailsTable>&) {
            t.library_changes = std::move(changes);
        });
    }
    if (const auto* store = app.try_global<ScriptSettingsEntity>()) {
        // The lap details belong to no page: a change of one page's overrides, which notifies
        // the store too, leaves the global values they read as they were.
        auto changes = app.observe(store->entity, [preferences, weak = table.downgrade(),
                                                   seen = script_settings_snapshot(app)](
                                                      const auto&, kui::App& a) mutable {
            auto global = script_settings_snapshot(a);
            // The snapshot held by the handler carries the last global settings from one call to
            // the next. When they are equal, the notification concerned something else and no
            // script is run again.
            if (global == seen)
                return;
            // Stored before the test for script metrics may return. If it were stored after it, a
            // change made while no metric used a script would be taken for a new one at a later
            // notification.
            seen = std::move(global);
            // The shared pointer is held for the rest of the handler because metrics refers into
            // it.
            const SharedLapDetailsPreferences held = preferences.read(a);
            const auto& metrics = held->metrics;
            // Settings can reach a cell in two ways, through a script that aggregates and through
            // a channel that a script computes. Only when no metric uses either can the change be
            // ignored.
            if (!LapDetailsScriptValues::has_script_metric(metrics) &&
                std::ranges::none_of(metrics, metric_runs_a_script))
                return;
            // The values of script channels are computed again with the new settings.
            (void)a.update(weak, [](LapDetailsTable& t, kui::Context<LapDetailsTable>& cx) {
                ++t.script_values_version;
                cx.notify();
            });
        });
        app.update(table, [&](LapDetailsTable& t, kui::Context<LapDetailsTable>&) {
            t.script_settings_changes = std::move(changes);
        });
    }
    return table;
}

namespace {

// The panel's one table: made, scrolled to its start, on the first opening, and shown again as
// the user left it (scrolled, groups folded) on every later one.
kui::Entity<LapDetailsTable> panel_lap_details(const kui::Entity<FilesPanel>& panel,
                                               kui::App& app) {
    if (const auto& kept = panel.read(app).lap_details) {
        // Marking the table open lets its next render ask for script values again; they were
        // dropped while it was closed, so script cells may be empty until the results arrive.
        app.update(*kept, [](LapDetailsTable& t, kui::Context<LapDetailsTable>& cx) {
            t.open = true;
            // The pointer left its rows while the table was closed.
            t.hovered_row.reset();
            t.hovered_sector.reset();
            cx.notify();
        });
        return *kept;
    }
    auto table = make_lap_details_table(panel.downgrade(), false, 0, app);
    // The panel keeps the table from here on, which is why closing the dialog loses neither the
    // scroll position nor the folded groups.
    app.update(panel,
               [&](FilesPanel& state, kui::Context<FilesPanel>&) { state.lap_details = table; });
    return table;
}

}  // namespace

kui::Entity<LapDetailsTable> open_lap_details(const kui::Entity<FilesPanel>& panel,
                                              kui::Window& window, kui::App& app) {
    auto table = panel_lap_details(panel, app);
    // The function builds the form from the table's and the window's present state, so the width
    // it sets follows a window resize or a change of columns whenever it is called again.
    open_form_dialog(
        [table](kui::Window& w, kui::App& a) {
            DialogForm form;
            form.close_button = false;
            form.flush = true;
            // As wide as the table wants, within the window; its columns scroll beyond that.
            form.width = kui::px(lap_details_preferred_size(a.read(table), w, a).width);
            // The margin share is taken off on both sides: a share of 0.05 in a window 1600 wide
            // leaves 1440 for the dialog.
            form.max_width_px = w.viewport_size().width * (1 - 2 * lap_details_dialog_margin_share);
            form.children.push_back(kui::into_any(kui::to_any_view(table)));
            return form;
        },
        window, app);
    // The table takes the keys, so the expand shortcut closes it.
    window.focus(app.read(table).focus);
    return table;
}

void close_lap_details(const kui::Entity<LapDetailsTable>& table, kui::Window& window,
                       kui::App& app) {
    (void)app.update(table, [](LapDetailsTable& t, kui::Context<LapDetailsTable>& cx) {
        // The flag is lowered before the dialog goes, and the entity is not destroyed. A render
        // that follows finds the table closed and drops its script values.
        t.open = false;
        cx.notify();
    });
    kit::Root::update(window, app,
                      [](kit::Root& root, kui::Window& w, kui::Context<kit::Root>& cx) {
                          root.close_dialog(w, cx);
                      });
}

}  // namespace kelvanor::desk
