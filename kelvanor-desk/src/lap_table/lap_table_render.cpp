// Drawing the lap table: the header row and one lazy row per entry. A visible row is a few
// elements only (the row line, the painted cells, the colour cell, the reference radio, and the
// actions button while hovered or holding the focus): the label, time and sector dots are
// painted directly, and a click over a cell is resolved from the pointer's position in the fixed
// columns. Tooltips need an element where they stand: a partial lap's label and the hovered
// sector get a transparent cell each. A click that no control takes toggles the lap's selection.

#include "kelvanor-desk/lap_table/lap_table.hpp"

#include <cmath>
#include <memory>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/components/form_fields/color_picker_field.hpp"
#include "kelvanor-desk/components/lap_markers/lap_markers.hpp"
#include "kelvanor-desk/lap_table/lap_menu.hpp"
#include "kelvanor-desk/lap_table/reset_offset_tooltip.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/radio/radio.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;

namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// Column widths and sizes in design pixels (at the base rem size of 14).
constexpr float px_per_rem = 14.f;
constexpr float row_height_px = 20.f;
constexpr float color_column_px = 34.f;
constexpr float label_column_px = 24.f;
constexpr float reference_column_px = 24.f;
constexpr float time_column_px = 64.f;
constexpr float actions_column_px = 24.f;
constexpr float radio_column_left_px = color_column_px + label_column_px;
constexpr float time_column_right_px = radio_column_left_px + reference_column_px + time_column_px;
constexpr float sectors_column_left_px = time_column_right_px;
constexpr const char* mono_font = "Noto Sans Mono";

auto dp(float design_px) {
    return kui::rems(design_px / px_per_rem);
}

// What every row of one frame shares, by reference.
struct TableShared {
    std::vector<double> sector_bests;
    double global_best_lap = no_best_time;
    FileBests file;
};

struct RowState {
    bool hovered = false;
    bool selected = false;
    bool reference = false;
    std::uint64_t color_index = 0;
    std::optional<OffsetChipText> offset{};
    bool negative_offset = false;
};

OffsetChipAxis chip_axis(const kui::App& app) {
    const auto* cursor = app.try_global<CursorEntity>();
    if (!cursor)
        return OffsetChipAxis::track_distance;
    switch (app.read(cursor->entity).axis) {
        case CursorAxis::time:
            return OffsetChipAxis::time;
        case CursorAxis::distance:
            return OffsetChipAxis::distance;
        case CursorAxis::track_distance:
            break;
    }
    return OffsetChipAxis::track_distance;
}

bool imperial_units(const kui::App& app) {
    const auto* settings = app.try_global<AppSettingsEntity>();
    return settings && app.read(settings->entity).unit_set == UnitSet::Imperial;
}

kui::Hsla theme_color(const kit::Theme& theme, std::size_t entry) {
    return theme.colors.values[entry];
}

kui::Hsla tone_color(LapTimeTone tone, bool highlighted, const kit::Theme& theme) {
    switch (tone) {
        case LapTimeTone::Muted:
            return theme_color(theme, kit::theme_entry::muted_text);
        case LapTimeTone::Normal:
            return theme_color(
                theme, highlighted ? kit::theme_entry::foreground : kit::theme_entry::support);
        case LapTimeTone::FileBest:
            return design::design_color("file_best");
        case LapTimeTone::GlobalBest:
            return design::design_color("global_best");
        case LapTimeTone::Optimal:
            return design::design_color("optimal");
    }
    return theme_color(theme, kit::theme_entry::foreground);
}

// Where a row's cells lie in window pixels.
struct RowGeometry {
    kui::Bounds bounds;
    float scale = 1;  // window pixels per design pixel
    std::size_t sectors = 0;

    float x(float design_px) const { return bounds.origin.x + design_px * scale; }
    float strip_width() const {
        const float per_sector =
            (design::design_geometry("sector_dot") + design::design_geometry("sector_gap")) *
            px_per_rem * scale;
        return static_cast<float>(sectors) * per_sector;
    }
    float strip_left() const {
        const float column = sectors_column_width_px(sectors) * scale;
        return x(sectors_column_left_px) + (column - strip_width()) / 2;
    }
    // The sector whose share of the strip holds `window_x`, if any.
    std::optional<std::size_t> sector_at(float window_x) const {
        const float left = strip_left();
        const float width = strip_width();
        if (sectors == 0 || window_x < left || window_x >= left + width)
            return std::nullopt;
        return static_cast<std::size_t>((window_x - left) / (width / static_cast<float>(sectors)));
    }
};

void paint_text(kui::Window& window, kui::App& app, const std::string& text, design::TypeRole role,
                kui::Hsla color, float right_x, const RowGeometry& geometry) {
    if (text.empty())
        return;
    const design::TypeSpec& spec = design::design_type_spec(role);
    const float line_height = spec.line_height_px * geometry.scale;
    kui::TextRun run;
    run.len = text.size();
    run.font = {.family = mono_font, .weight = {400}, .style = kui::FontStyle::normal};
    run.color = color;
    kui::ShapedLine line =
        app.text_system().shape_line(text, spec.size_px * geometry.scale, std::span(&run, 1));
    const float top = geometry.bounds.origin.y + (geometry.bounds.size.height - line_height) / 2;
    window.paint_shaped_line(line, {right_x - line.width(), top}, line_height);
}

void paint_rounded(kui::Window& window, float centre_x, float centre_y, float size, float radius,
                   kui::Hsla color) {
    window.paint_quad(
        kui::QuadPrimitive{.bounds = {{centre_x - size / 2, centre_y - size / 2}, {size, size}},
                           .radii = kui::Corners<kui::Pixels>::all(radius),
                           .background = color,
                           .border_color = {},
                           .border_widths = {}});
}

struct PaintedRow {
    LapTableRow row;
    RowState state;
    std::shared_ptr<const TableShared> shared;
    std::optional<std::size_t> hovered_sector{};
};

void paint_sector_dots(const PaintedRow& painted, const RowGeometry& geometry, bool highlighted,
                       kui::Window& window, const kit::Theme& theme) {
    const LapTableRow& row = painted.row;
    const TableShared& shared = *painted.shared;
    const float middle = geometry.bounds.origin.y + geometry.bounds.size.height / 2;
    const float share = geometry.strip_width() / static_cast<float>(geometry.sectors);
    const float to_px = px_per_rem * geometry.scale;
    const float dot = design::design_geometry("sector_dot") * to_px;
    const float missing = design::design_geometry("sector_dot_missing") * to_px;
    const kui::Hsla neutral =
        design::design_color(highlighted ? "sector_neutral_emphasized" : "sector_neutral");
    for (std::size_t j = 0; j < geometry.sectors; ++j) {
        const auto duration = j < row.sector_times.size() ? row.sector_times[j] : std::nullopt;
        const LapTimeTone mark =
            sector_tone(duration, shared.sector_bests[j], shared.file.sectors[j]);
        const bool best = mark == LapTimeTone::GlobalBest || mark == LapTimeTone::FileBest;
        const float centre = geometry.strip_left() + share * (static_cast<float>(j) + 0.5f);
        // A mark that takes clicks grows to the hover size in its highlight colour.
        if (mark != LapTimeTone::Muted && painted.hovered_sector == j) {
            const float grown = design::design_geometry("sector_dot_hover") * to_px;
            const kui::Hsla lit = best ? tone_color(mark, highlighted, theme)
                                       : theme_color(theme, kit::theme_entry::support);
            paint_rounded(window, centre, middle, grown, grown / 2, lit);
            continue;
        }
        const float size = mark == LapTimeTone::Muted ? missing : dot;
        paint_rounded(window, centre, middle, size, size / 2,
                      best ? tone_color(mark, highlighted, theme) : neutral);
    }
}

void paint_row(const PaintedRow& painted, const RowGeometry& geometry, kui::Window& window,
               kui::App& app) {
    const kit::Theme& theme = kit::Theme::global(app);
    const LapTableRow& row = painted.row;
    const RowState& state = painted.state;
    const bool highlighted = state.hovered || state.selected;

    paint_text(window, app, lap_row_label(row), design::TypeRole::L2,
               theme_color(theme, highlighted ? kit::theme_entry::foreground
                                              : kit::theme_entry::muted_text),
               geometry.x(radio_column_left_px - 2), geometry);
    const TableShared& shared = *painted.shared;
    const LapTimeTone tone = lap_time_tone(row, shared.global_best_lap, shared.file.lap);
    const std::string time =
        std::isfinite(row.time) ? telemetry::format_lap_time(row.time) : std::string("-");
    paint_text(window, app, time, design::TypeRole::Number, tone_color(tone, highlighted, theme),
               geometry.x(time_column_right_px - 4), geometry);
    if (row.kind != telemetry::LapKind::OptimalLap && geometry.sectors > 0)
        paint_sector_dots(painted, geometry, highlighted, window, theme);
}

// What a sector's tooltip says: its time when the lap crossed the whole sector, else "-".
std::string sector_tooltip_text(const LapTableRow& row, std::size_t j) {
    const auto duration = j < row.sector_times.size() ? row.sector_times[j] : std::nullopt;
    return duration && std::isfinite(*duration) ? telemetry::format_lap_time(*duration)
                                                : std::string("-");
}

// A transparent cell over part of the row that carries one tooltip. Each thing a tooltip
// describes has a cell of its own, so the tooltip appears beside it and says what it names: a
// tooltip of the whole row would stand where the pointer first rested in the row and keep its
// first text while the pointer moves from dot to dot.
kui::Div tooltip_cell(kui::ElementId id, float left_px, float width_px, std::string text) {
    auto cell = kui::div();
    cell.id(std::move(id))
        .absolute()
        .top(kui::px(0))
        .left(kui::px(left_px))
        .w(kui::px(width_px))
        .h_full()
        .tooltip(kit::text_tooltip(kui::SharedString(std::move(text))));
    return cell;
}

// "Partial lap" over an in- or out-lap's label.
std::optional<kui::Div> partial_lap_cell(const LapTableRow& row, const RowGeometry& geometry) {
    if (row.kind != telemetry::LapKind::InLap && row.kind != telemetry::LapKind::OutLap)
        return std::nullopt;
    return tooltip_cell(kui::ElementId("partial-lap", row.entry.key()),
                        color_column_px * geometry.scale, label_column_px * geometry.scale,
                        partial_lap_tooltip);
}

// The hovered sector's time over its share of the dot strip. A new sector is a new element, so
// its tooltip waits for the pointer to rest again and then stands at this dot.
std::optional<kui::Div> hovered_sector_cell(const PaintedRow& painted,
                                            const RowGeometry& geometry) {
    if (painted.row.kind == telemetry::LapKind::OptimalLap || !painted.hovered_sector ||
        *painted.hovered_sector >= geometry.sectors)
        return std::nullopt;
    const std::size_t j = *painted.hovered_sector;
    const float share = geometry.strip_width() / static_cast<float>(geometry.sectors);
    const float left =
        geometry.strip_left() - geometry.bounds.origin.x + share * static_cast<float>(j);
    return tooltip_cell(kui::ElementId("sect", j), left, share,
                        sector_tooltip_text(painted.row, j));
}

// A click on a complete sector's dot takes the click: it makes sure the lap is shown and
// zooms the views to that sector.
bool click_sector(const PaintedRow& painted, const RowGeometry& geometry, float window_x,
                  kui::App& app) {
    if (painted.row.kind == telemetry::LapKind::OptimalLap)
        return false;
    auto j = geometry.sector_at(window_x);
    if (!j || *j >= painted.row.sector_times.size() || !painted.row.sector_times[*j])
        return false;
    if (!painted.state.selected)
        toggle_lap_selection(app, painted.row.entry);
    zoom_to_sector(app, *j);
    return true;
}

// A cell whose control takes its clicks: they end there and never toggle the row's selection.
kui::Div click_taking_cell(kui::Div cell) {
    cell.on_click([](const kui::ClickEvent&, kui::Window& w, kui::App&) { w.stop_propagation(); });
    return cell;
}

kui::Div reference_radio(const LapTableRow& row, const RowState& state, const RowGeometry& geometry,
                         kui::Window& window, kui::App& app) {
    const bool eligible = can_be_reference(app, row.entry);
    const bool enabled = state.selected && eligible;
    auto radio = kit::Radio("is-reference", row.entry.key())
                     .checked(state.reference)
                     .disabled(!enabled)
                     .on_click([entry = row.entry](bool checked, kui::Window&, kui::App& a) {
                         if (checked)
                             set_reference_lap(a, entry);
                     });
    if (!eligible)
        radio = std::move(radio).tooltip({.text = kui::SharedString(reference_unstable_tooltip),
                                          .action = std::nullopt,
                                          .key_context = std::nullopt,
                                          .builder = nullptr});
    auto drawn = std::move(radio).render(window, app);
    drawn.aria_label(kui::SharedString("Ref")).aria_disabled(!enabled);
    auto cell = kui::div();
    cell.absolute()
        .top(kui::px(0))
        .left(kui::px(radio_column_left_px * geometry.scale))
        .w(dp(reference_column_px))
        .h_full()
        .flex()
        .items_center()
        .justify_center()
        .child(std::move(drawn));
    // While the lap is selected the radio's cell takes every click, even the disabled radio's;
    // otherwise clicks pass to the row, which selects the lap.
    if (state.selected)
        return click_taking_cell(std::move(cell));
    return cell;
}

// The lap's colour: a picker over the lap colours while the lap is selected, else a plain swatch
// in the border colour whose clicks reach the row.
kui::Div color_cell(const LapTableRow& row, const RowState& state, const RowGeometry& geometry,
                    kui::Window& window, kui::App& app) {
    auto cell = kui::div();
    cell.id(kui::ElementId("color-picker", row.entry.key()))
        .absolute()
        .top(kui::px(0))
        .left(kui::px(0))
        .w(kui::px(color_column_px * geometry.scale))
        .h_full()
        .flex()
        .items_center()
        .justify_center();
    if (!state.selected) {
        const kit::Theme& theme = kit::Theme::global(app);
        return cell.child(
            ColorButton{.color = theme_color(theme, kit::theme_entry::border)}.render());
    }
    std::vector<kui::Hsla> colors;
    for (std::size_t i = 0; i < lap_color_count(); ++i)
        colors.push_back(lap_color(i));
    LapTableEntry entry = row.entry;
    ColorChoices choices{.colors = std::move(colors),
                         .selected = static_cast<std::size_t>(state.color_index),
                         .on_choose = [entry](std::size_t position, kui::Window&, kui::App& a) {
                             set_lap_color(a, entry, position);
                         }};
    cell.child(color_picker_field(std::move(choices),
                                  "lap-color-" + std::to_string(row.entry.key()), true, window, app,
                                  state.hovered));
    return click_taking_cell(std::move(cell));
}

// The ellipsis button opening the lap's actions, the same menu a right-click on the row opens.
kui::Div actions_button(const LapTableRow& row, kui::Window& window, kui::App& app) {
    const kit::Theme& theme = kit::Theme::global(app);
    auto trigger = kit::Button("lap-actions-" + std::to_string(row.entry.key()))
                       .icon(kit::Icon(IconName::path(IconName::figma_ellipsis))
                                 .with_color(theme_color(theme, kit::theme_entry::support)))
                       .tooltip(lap_actions_tooltip)
                       .variant({design::ButtonKind::transparent_icon, {}});
    auto menu = std::move(trigger).dropdown_menu(
        kui::Corner::top_left,
        [lap = row.entry.handle()](kit::PopupMenu menu, kui::Window&, kui::App& a) {
            return lap_context_menu(std::move(menu), lap, a);
        });
    auto cell = kui::div();
    cell.absolute()
        .top(kui::px(0))
        .right(kui::px(0))
        .w(dp(actions_column_px))
        .h_full()
        .flex()
        .items_center()
        .justify_center()
        .child(std::move(menu).render(window, app));
    return click_taking_cell(std::move(cell));
}

// The width of the text as the role draws it: its family, weight and size.
float text_width(kui::App& app, const std::string& text, design::TypeRole role, float scale) {
    const design::TypeSpec& spec = design::design_type_spec(role);
    kui::TextRun run;
    run.len = text.size();
    run.font = {.family = kui::SharedString(spec.font_family),
                .weight = {static_cast<int>(spec.weight)},
                .style = kui::FontStyle::normal};
    return app.text_system().shape_line(text, spec.size_px * scale, std::span(&run, 1)).width();
}

// The chip over a shifted lap's row: its offset, or an arrow when the row is too narrow; a click
// resets the offset and goes no further.
kui::Div offset_chip(const LapTableRow& row, const RowState& state, const RowGeometry& geometry,
                     kui::App& app) {
    constexpr float chip_gap_px = 2.f;
    constexpr float chip_padding_px = 3.f;
    constexpr float columns_before_sectors_px = 146.f;
    constexpr float fit_slack_px = 4.f;
    constexpr float arrow_px = 12.f;
    const OffsetChipText& text = *state.offset;
    const float scale = geometry.scale;
    const float needed = text_width(app, text.value, design::TypeRole::Axis, scale) +
                         text_width(app, text.unit, design::TypeRole::Caption, scale) +
                         (chip_gap_px + 2 * chip_padding_px) * scale;
    const float strip_end =
        (columns_before_sectors_px +
         (sectors_column_width_px(geometry.sectors) + geometry.strip_width() / scale) / 2) *
        scale;
    const float free = geometry.bounds.size.width - actions_column_px * scale - strip_end;
    const bool compact = needed + fit_slack_px * scale > free + 0.01f;

    auto chip = kui::div();
    chip.id(kui::ElementId("lap-offset", row.entry.key()))
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(reset_offset_text))
        .flex()
        .flex_row()
        .items_baseline()
        .h(kui::rems(1))
        .px(dp(chip_padding_px))
        .gap(dp(chip_gap_px))
        .rounded(kui::rems(design::design_geometry("chip_radius")))
        .text_color(design::design_color("tertiary"))
        .cursor_pointer()
        .hover(
            [](kui::StyleRefinement s) { return std::move(s).bg(design::design_color("hover")); });
    if (compact) {
        chip.items_center()
            .tooltip(compact_reset_offset_tooltip(text.value + " " + text.unit))
            .child(kit::Icon(state.negative_offset ? IconName::path(IconName::arrow_left)
                                                   : IconName::path(IconName::arrow_right))
                       .with_size(kit::SizeStep::px(arrow_px * scale))
                       .with_color(design::design_color("tertiary")));
    } else {
        auto value = kui::div();
        design::apply_type_spec(std::move(value), design::TypeRole::Axis);
        value.child(kui::text(kui::SharedString(text.value)));
        auto unit = kui::div();
        design::apply_type_spec(std::move(unit), design::TypeRole::Caption);
        unit.child(kui::text(kui::SharedString(text.unit)));
        chip.tooltip(reset_offset_tooltip).child(std::move(value)).child(std::move(unit));
    }
    LapTableEntry entry = row.entry;
    chip.on_click([entry](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
        reset_lap_offset(a, entry);
        w.stop_propagation();
    });
    auto place = kui::div();
    place.absolute()
        .top(kui::px(0))
        .right(dp(actions_column_px))
        .h_full()
        .flex()
        .items_center()
        .child(std::move(chip));
    return place;
}

RowState row_state(const LapTableRow& row, const LapTableHoverState& hover, const kui::App& app) {
    RowState state;
    state.hovered = hover.hovered == row.entry.key();
    const SelectedLaps& laps = app.read(app.global<SelectedLapsEntity>().entity);
    if (const SelectedLapEntry* entry = laps.find(row.entry.key())) {
        state.selected = true;
        state.color_index = entry->color_index;
        const OffsetChipAxis axis = chip_axis(app);
        state.offset = offset_chip_text(axis, entry->time_offset_seconds,
                                        entry->distance_offset_meters, imperial_units(app));
        state.negative_offset = (axis == OffsetChipAxis::time ? entry->time_offset_seconds
                                                              : entry->distance_offset_meters) < 0;
    }
    state.reference = laps.reference && laps.reference->id() == row.entry.key();
    return state;
}

// The lap a live outing is still recording has no label: its label column shows the blinking
// live lap dot instead, at the column's right edge where the labels end.
kui::Div live_lap_cell(const LapTableRow& row, const RowGeometry& geometry, kui::Window& window,
                       kui::App& app) {
    auto cell = kui::div();
    cell.absolute()
        .top(kui::px(0))
        .left(kui::px(color_column_px * geometry.scale))
        .w(kui::px((label_column_px - 2) * geometry.scale))
        .h_full()
        .flex()
        .items_center()
        .justify_end()
        .child(live_lap_indicator(kui::ElementId("live-lap", row.entry.key()), window, app));
    return cell;
}

kui::AnyElement render_lap_row(const LapTableRow& row, std::shared_ptr<const TableShared> shared,
                               const std::shared_ptr<LapTableHoverState>& hover,
                               const RowGeometry& geometry, kui::Window& window, kui::App& app) {
    const RowState shown = row_state(row, *hover, app);
    auto painted = std::make_shared<const PaintedRow>(
        PaintedRow{.row = row,
                   .state = shown,
                   .shared = std::move(shared),
                   .hovered_sector = shown.hovered ? hover->hovered_sector : std::nullopt});
    const RowState& state = painted->state;
    const kui::EntityId key = row.entry.key();

    auto line = kui::div();
    line.id(kui::ElementId("lap-row", key))
        .relative_position()
        .w_full()
        .h(dp(row_height_px))
        .cursor_pointer()
        .role(kui::AccessRole::list_item)
        .aria_label(kui::SharedString("lap " + std::to_string(key)))
        .aria_selected(state.selected);
    if (state.hovered)
        line.bg(design::design_color("hover"));
    else if (state.selected)
        line.bg(design::design_color("selected"));
    line.on_click([painted, geometry](const kui::ClickEvent& click, kui::Window&, kui::App& a) {
        if (!click_sector(*painted, geometry, click.position().x, a))
            toggle_lap_selection(a, painted->row.entry);
    });
    line.on_mouse_move(
        [hover, key, geometry](const kui::MouseMoveEvent& move, kui::Window& w, kui::App&) {
            if (hover->hovered != key)
                return;
            const auto sector = geometry.bounds.contains(move.position)
                                    ? geometry.sector_at(move.position.x)
                                    : std::nullopt;
            if (sector != hover->hovered_sector) {
                hover->hovered_sector = sector;
                w.refresh();
            }
        });
    line.on_hover([hover, key](bool inside, kui::Window& w, kui::App&) {
        // Moving from one row to the next can report the new row first: a leave only clears
        // the row it names.
        if (inside && hover->hovered != key) {
            hover->hovered = key;
            hover->hovered_sector.reset();
            w.refresh();
        } else if (!inside && hover->hovered == key) {
            hover->hovered.reset();
            hover->hovered_sector.reset();
            w.refresh();
        }
    });
    kui::Canvas cells = kui::canvas([painted, geometry](kui::Bounds, kui::Window& w, kui::App& a) {
        paint_row(*painted, geometry, w, a);
    });
    cells.absolute().top(kui::px(0)).left(kui::px(0)).size_full();
    line.child(std::move(cells));
    if (auto label = partial_lap_cell(row, geometry))
        line.child(std::move(*label));
    if (auto sector = hovered_sector_cell(*painted, geometry))
        line.child(std::move(*sector));
    line.child(color_cell(row, state, geometry, window, app));
    if (row.kind == telemetry::LapKind::CurrentLap)
        line.child(live_lap_cell(row, geometry, window, app));
    line.child(reference_radio(row, state, geometry, window, app));
    if (state.offset)
        line.child(offset_chip(row, state, geometry, app));
    // Shown while the row is hovered, and while the row holds the focus: an open actions menu
    // holds it, so the menu stays while the pointer moves onto it.
    const kui::FocusHandle& focus = hover->focus.at(key);
    if (state.hovered || focus.contains_focused(window))
        line.child(actions_button(row, window, app));
    return kui::into_any(std::move(line));
}

bool overlaps(const kui::Bounds& a, const kui::Bounds& b) {
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

// All rows of a table as one element of fixed height: only the rows that intersect the visible
// area are built, laid out and painted, so a long outing costs one layout node and its visible
// rows per frame. The optimal row of a table of two rows or more follows a 1 px divider.
kui::Canvas lazy_rows(std::vector<const LapTableRow*> rows, bool divider,
                      std::shared_ptr<const TableShared> shared,
                      std::shared_ptr<LapTableHoverState> hover, kui::Hsla divider_color) {
    struct Built {
        std::vector<kui::AnyElement> rows;
        std::optional<kui::Bounds> divider;
    };
    auto built = std::make_shared<Built>();
    const std::size_t count = rows.size();
    auto prepaint = [rows = std::move(rows), divider, shared, hover, built](
                        kui::Bounds bounds, kui::Window& w, kui::App& app) {
        built->rows.clear();
        built->divider.reset();
        const float scale = w.rem_size() / px_per_rem;
        const float row_height = row_height_px * scale;
        float y = bounds.origin.y;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (divider && i + 1 == rows.size()) {
                built->divider = kui::Bounds{{bounds.origin.x, y}, {bounds.size.width, scale}};
                y += scale;
            }
            const kui::Bounds row_bounds{{bounds.origin.x, y}, {bounds.size.width, row_height}};
            y += row_height;
            if (!overlaps(row_bounds, w.content_mask()))
                continue;
            const RowGeometry geometry{
                .bounds = row_bounds, .scale = scale, .sectors = shared->sector_bests.size()};
            // Each row carries the lap's context menu (a right-click opens it), named after the
            // row line as every context menu is after what it wraps.
            const LapTableRow& row = *rows[i];
            kui::AnyElement element = kui::into_any(
                kit::context_menu(
                    render_lap_row(row, shared, hover, geometry, w, app),
                    [lap = row.entry.handle()](kit::PopupMenu menu, kui::Window&, kui::App& a) {
                        return lap_context_menu(std::move(menu), lap, a);
                    })
                    .render(w, app)
                    .track_focus(hover->focus.at(row.entry.key()))
                    .w_full());
            element.layout_as_root({kui::AvailableSpace::definite(row_bounds.size.width),
                                    kui::AvailableSpace::definite(row_bounds.size.height)},
                                   w, app);
            element.prepaint_at(row_bounds.origin, w, app);
            built->rows.push_back(std::move(element));
        }
    };
    auto paint = [built, divider_color](kui::Bounds, kui::Window& w, kui::App& app) {
        if (built->divider)
            w.fill(*built->divider, divider_color);
        for (auto& element : built->rows)
            element.paint(w, app);
    };
    kui::Canvas c = kui::canvas(std::move(prepaint), std::move(paint));
    const float height_px = static_cast<float>(count) * row_height_px + (divider ? 1.f : 0.f);
    c.w_full().h(dp(height_px)).flex_none();
    return c;
}

kui::Div header_cell(float width_px, const char* label, const kit::Theme& theme) {
    auto c = kui::div();
    c.flex()
        .flex_none()
        .items_center()
        .justify_center()
        .h_full()
        .overflow_hidden()
        .w(dp(width_px))
        .px(dp(4))
        .text_color(theme_color(theme, kit::theme_entry::muted_text));
    if (label)
        c.child(kui::text(label));
    return c;
}

kui::Div header_row(std::size_t sector_count, const kit::Theme& theme) {
    auto header = kui::div();
    header.flex().flex_row().w_full().h(dp(row_height_px));
    header.child(header_cell(radio_column_left_px, nullptr, theme))
        .child(header_cell(reference_column_px, "Ref", theme))
        .child(header_cell(time_column_px, "Time", theme))
        .child(header_cell(sectors_column_width_px(sector_count), "Sectors", theme));
    return header;
}

// The cached row of an entry, rebuilt when its lap's source moved on or went.
const LapTableRow& cached_row(LapTableHoverState& hover, const LapTableEntry& entry,
                              std::size_t sector_count, const kui::App& app) {
    const kui::EntityId key = entry.key();
    auto it = hover.rows.find(key);
    if (it != hover.rows.end() && lap_table_row_current(app, it->second, sector_count))
        return it->second;
    return hover.rows.insert_or_assign(key, build_lap_table_row(app, entry, sector_count))
        .first->second;
}

}  // namespace

kui::Hsla lap_time_tone_color(LapTimeTone tone, bool highlighted, const kui::App& app) {
    return tone_color(tone, highlighted, kit::Theme::global(app));
}

kui::AnyElement render_lap_table(LapTable table, kui::Window& window, kui::App& app) {
    const kit::Theme& theme = kit::Theme::global(app);
    auto& hover = window.element_state<std::shared_ptr<LapTableHoverState>>(
        table.id, [] { return std::make_shared<LapTableHoverState>(); });
    const std::size_t n = table.sector_bests.size();

    if (hover->hovered &&
        std::none_of(table.entries.begin(), table.entries.end(),
                     [&](const LapTableEntry& e) { return e.key() == *hover->hovered; }))
        hover->hovered.reset();

    std::vector<const LapTableRow*> rows;
    rows.reserve(table.entries.size());
    for (const auto& entry : table.entries) {
        rows.push_back(&cached_row(*hover, entry, n, app));
        hover->focus.try_emplace(entry.key());
    }

    auto shared = std::make_shared<TableShared>();
    shared->file = file_bests(rows, n);
    shared->sector_bests = std::move(table.sector_bests);
    shared->global_best_lap = table.global_best_lap;

    auto column = kui::div();
    design::apply_type_spec(std::move(column), design::TypeRole::L2);
    column.id(table.id).flex().flex_col().w_full().child(header_row(n, theme));
    const bool divider = rows.size() >= 2 && rows.back()->kind == telemetry::LapKind::OptimalLap;
    column.child(lazy_rows(std::move(rows), divider, shared, hover,
                           theme_color(theme, kit::theme_entry::border)));
    return kui::into_any(std::move(column));
}

}  // namespace kelvanor::desk
