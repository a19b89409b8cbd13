// Drawing the lap table: the header row and one lazy row per entry. A row's line holds, left to
// right, the colour swatch, the label, the reference radio, the lap time, the sector dots and the
// actions button; a click anywhere on it that no control takes toggles the lap's selection.

#include "kelvanor-desk/lap_table/lap_table.hpp"

#include <memory>

#include "kelvanor-desk/lap_table/reset_offset_tooltip.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

constexpr float px_per_rem = 14.f;
constexpr float row_height_px = 20.f;
constexpr float color_column_px = 34.f;
constexpr float label_column_px = 24.f;
constexpr float reference_column_px = 24.f;
constexpr float time_column_px = 64.f;
constexpr float actions_column_px = 24.f;
constexpr float swatch_px = 10.f;
constexpr float radio_px = 10.f;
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
};

kui::Div cell(float width_px) {
    auto c = kui::div();
    c.flex().flex_none().items_center().h_full().overflow_hidden().w(dp(width_px));
    return c;
}

kui::Hsla tone_color(LapTimeTone tone, bool highlighted, const kit::Theme& theme) {
    switch (tone) {
        case LapTimeTone::Muted:
            return theme.colors.values[kit::theme_entry::muted_text];
        case LapTimeTone::Normal:
            return highlighted ? theme.colors.values[kit::theme_entry::foreground]
                               : theme.colors.values[kit::theme_entry::support];
        case LapTimeTone::FileBest:
            return design::design_color("file_best");
        case LapTimeTone::GlobalBest:
            return design::design_color("global_best");
        case LapTimeTone::Optimal:
            return design::design_color("optimal");
    }
    return theme.colors.values[kit::theme_entry::foreground];
}

kui::Div color_cell(const LapTableRow& row, const RowState& state, const kit::Theme& theme) {
    auto swatch = kui::div();
    swatch.id(kui::ElementId("color-picker", row.entry.key()))
        .w(dp(swatch_px))
        .h(dp(swatch_px))
        .rounded(dp(2))
        .bg(state.selected ? lap_color(state.color_index)
                           : theme.colors.values[kit::theme_entry::border]);
    auto c = cell(color_column_px);
    c.justify_center().child(std::move(swatch));
    return c;
}

kui::Div label_cell(const LapTableRow& row, bool highlighted, const kit::Theme& theme) {
    auto label = kui::div();
    label.font_family(mono_font)
        .font_weight(400)
        .text_color(highlighted ? theme.colors.values[kit::theme_entry::foreground]
                                : theme.colors.values[kit::theme_entry::muted_text])
        .child(kui::text(lap_row_label(row)));
    const bool partial =
        row.kind == telemetry::LapKind::InLap || row.kind == telemetry::LapKind::OutLap;
    if (partial)
        label.id(kui::ElementId("partial-lap", row.entry.key()))
            .tooltip(kit::text_tooltip(partial_lap_tooltip));
    auto c = cell(label_column_px);
    c.justify_end().px(dp(2)).child(std::move(label));
    return c;
}

kui::Div reference_cell(const LapTableRow& row, const RowState& state, kui::App& app) {
    const bool eligible = can_be_reference(app, row.entry);
    const bool enabled = state.selected && eligible;
    auto radio = kui::div();
    radio.id(kui::ElementId("is-reference", row.entry.key()))
        .role(kui::AccessRole::radio_button)
        .aria_label(kui::SharedString("Ref"))
        .aria_selected(state.reference)
        .aria_disabled(!enabled)
        .w(dp(radio_px))
        .h(dp(radio_px))
        .rounded(dp(radio_px / 2))
        .border(kui::px(1))
        .border_color(design::design_color(enabled ? "tertiary" : "sector_neutral"));
    if (state.reference)
        radio.bg(design::design_color("tertiary"));
    if (!eligible)
        radio.tooltip(kit::text_tooltip(reference_unstable_tooltip));
    // While the lap is selected the radio takes every click; otherwise clicks pass to the row,
    // which selects the lap.
    if (state.selected) {
        LapTableEntry entry = row.entry;
        radio.on_click([entry, enabled](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            if (enabled)
                set_reference_lap(a, entry);
            w.stop_propagation();
        });
    }
    auto c = cell(reference_column_px);
    c.justify_center().child(std::move(radio));
    return c;
}

kui::Div time_cell(const LapTableRow& row, bool highlighted, const TableShared& shared,
                   const kit::Theme& theme) {
    const LapTimeTone tone = lap_time_tone(row, shared.global_best_lap, shared.file.lap);
    const std::string text =
        std::isfinite(row.time) ? telemetry::format_lap_time(row.time) : std::string("-");
    auto time = kui::div();
    design::apply_type_spec(std::move(time), design::TypeRole::Number);
    time.font_family(mono_font)
        .font_weight(400)
        .text_color(tone_color(tone, highlighted, theme))
        .child(kui::text(text));
    auto c = cell(time_column_px);
    c.justify_end().px(dp(4)).child(std::move(time));
    return c;
}

kui::Div sector_mark(const LapTableRow& row, std::size_t j, bool highlighted,
                     const TableShared& shared, const kit::Theme& theme) {
    const std::optional<double> duration =
        j < row.sector_times.size() ? row.sector_times[j] : std::nullopt;
    const LapTimeTone tone = sector_tone(duration, shared.sector_bests[j], shared.file.sectors[j]);
    const bool muted = tone == LapTimeTone::Muted;
    const float size_rem = design::design_geometry(muted ? "sector_dot_missing" : "sector_dot");
    kui::Hsla fill =
        design::design_color(highlighted ? "sector_neutral_emphasized" : "sector_neutral");
    if (tone == LapTimeTone::GlobalBest || tone == LapTimeTone::FileBest)
        fill = tone_color(tone, highlighted, theme);
    auto dot = kui::div();
    dot.flex_none()
        .w(kui::rems(size_rem))
        .h(kui::rems(size_rem))
        .rounded(kui::rems(size_rem))
        .bg(fill);
    const std::string tooltip = duration && std::isfinite(*duration)
                                    ? telemetry::format_lap_time(*duration)
                                    : std::string("-");
    auto c = kui::div();
    c.id(kui::ElementId("sect-" + std::to_string(row.entry.key()), j))
        .flex()
        .flex_grow()
        .items_center()
        .justify_center()
        .h_full()
        .tooltip(kit::text_tooltip(tooltip))
        .child(std::move(dot));
    if (!muted) {
        LapTableEntry entry = row.entry;
        c.cursor_pointer().on_click([entry](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            // Zooming to the sector belongs to the page; the mark makes sure its lap is shown.
            const LapHandle handle = entry.handle();
            if (!a.read(a.global<SelectedLapsEntity>().entity).contains(handle.id()))
                toggle_lap_selection(a, entry);
            w.stop_propagation();
        });
    }
    return c;
}

kui::Div sectors_cell(const LapTableRow& row, bool highlighted, const TableShared& shared,
                      const kit::Theme& theme) {
    const std::size_t n = shared.sector_bests.size();
    auto strip = kui::div();
    const float strip_rem = static_cast<float>(n) * (design::design_geometry("sector_dot") +
                                                     design::design_geometry("sector_gap"));
    strip.flex().flex_row().h_full().w(kui::rems(strip_rem));
    if (row.kind != telemetry::LapKind::OptimalLap) {
        for (std::size_t j = 0; j < n; ++j)
            strip.child(sector_mark(row, j, highlighted, shared, theme));
    }
    auto c = cell(sectors_column_width_px(n));
    c.justify_center().px(dp(2)).child(std::move(strip));
    return c;
}

kui::Div actions_cell(const LapTableRow& row, bool visible, const kit::Theme& theme) {
    auto button = kui::div();
    button.id(kui::ElementId("lap-actions-" + std::to_string(row.entry.key())))
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(lap_actions_tooltip))
        .tooltip(kit::text_tooltip(lap_actions_tooltip))
        .opacity(visible ? 1.f : 0.f)
        .child(kit::Icon("icons/figma-ellipsis.svg")
                   .with_color(theme.colors.values[kit::theme_entry::support]));
    auto c = cell(actions_column_px);
    c.justify_center().child(std::move(button));
    return c;
}

RowState row_state(const LapTableRow& row, const LapTableHoverState& hover, const kui::App& app) {
    RowState state;
    state.hovered = hover.hovered == row.entry.key();
    const SelectedLaps& laps = app.read(app.global<SelectedLapsEntity>().entity);
    if (const SelectedLapEntry* entry = laps.find(row.entry.key())) {
        state.selected = true;
        state.color_index = entry->color_index;
    }
    state.reference = laps.reference && laps.reference->id() == row.entry.key();
    return state;
}

kui::AnyElement render_lap_row(const LapTableRow& row, const TableShared& shared,
                               const std::shared_ptr<LapTableHoverState>& hover, kui::App& app) {
    const kit::Theme& theme = kit::Theme::global(app);
    const RowState state = row_state(row, *hover, app);
    const bool highlighted = state.hovered || state.selected;
    const kui::EntityId key = row.entry.key();

    auto line = kui::div();
    line.id(kui::ElementId("lap-row", key))
        .relative_position()
        .flex()
        .flex_row()
        .items_center()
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
    LapTableEntry entry = row.entry;
    line.on_click([entry](const kui::ClickEvent&, kui::Window&, kui::App& a) {
        toggle_lap_selection(a, entry);
    });
    line.on_hover([hover, key](bool inside, kui::Window& w, kui::App&) {
        // Moving from one row to the next can report the new row first: a leave only clears
        // the row it names.
        if (inside && hover->hovered != key) {
            hover->hovered = key;
            w.refresh();
        } else if (!inside && hover->hovered == key) {
            hover->hovered.reset();
            w.refresh();
        }
    });
    line.child(color_cell(row, state, theme))
        .child(label_cell(row, highlighted, theme))
        .child(reference_cell(row, state, app))
        .child(time_cell(row, highlighted, shared, theme))
        .child(sectors_cell(row, highlighted, shared, theme));
    auto spacer = kui::div();
    spacer.flex_grow();
    line.child(std::move(spacer)).child(actions_cell(row, state.hovered, theme));
    return kui::into_any(std::move(line));
}

bool overlaps(const kui::Bounds& a, const kui::Bounds& b) {
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

// A fixed-height row whose content is built only while it is in view.
kui::Canvas lazy_row(LapTableRow row, std::shared_ptr<const TableShared> shared,
                     std::shared_ptr<LapTableHoverState> hover) {
    auto built = std::make_shared<kui::AnyElement>();
    auto prepaint = [row = std::move(row), shared, hover, built](kui::Bounds bounds, kui::Window& w,
                                                                 kui::App& app) {
        const kui::Bounds mask = w.content_mask();
        if (!overlaps(bounds, mask)) {
            *built = kui::AnyElement();
            return;
        }
        *built = render_lap_row(row, *shared, hover, app);
        built->layout_as_root({kui::AvailableSpace::definite(bounds.size.width),
                               kui::AvailableSpace::definite(bounds.size.height)},
                              w, app);
        built->prepaint_at(bounds.origin, w, app);
    };
    auto paint = [built](kui::Bounds, kui::Window& w, kui::App& app) {
        if (!built->empty())
            built->paint(w, app);
    };
    kui::Canvas c = kui::canvas(std::move(prepaint), std::move(paint));
    c.w_full().h(dp(row_height_px)).flex_none();
    return c;
}

kui::Div header_cell(float width_px, const char* label, const kit::Theme& theme) {
    auto c = cell(width_px);
    c.justify_center().px(dp(4)).text_color(theme.colors.values[kit::theme_entry::muted_text]);
    if (label)
        c.child(kui::text(label));
    return c;
}

kui::Div header_row(std::size_t sector_count, const kit::Theme& theme) {
    auto header = kui::div();
    header.flex().flex_row().w_full().h(dp(row_height_px));
    header.child(header_cell(color_column_px, nullptr, theme))
        .child(header_cell(label_column_px, nullptr, theme))
        .child(header_cell(reference_column_px, "Ref", theme))
        .child(header_cell(time_column_px, "Time", theme))
        .child(header_cell(sectors_column_width_px(sector_count), "Sectors", theme));
    auto spacer = kui::div();
    spacer.flex_grow();
    header.child(std::move(spacer)).child(header_cell(actions_column_px, nullptr, theme));
    return header;
}

// The cached row of an entry, rebuilt when its lap's data changed.
const LapTableRow& cached_row(LapTableHoverState& hover, const LapTableEntry& entry,
                              std::size_t sector_count, const kui::App& app) {
    const kui::EntityId key = entry.key();
    auto it = hover.rows.find(key);
    const auto current = lap_data(app, entry.handle());
    if (it != hover.rows.end() && it->second.identity == current.get() &&
        it->second.sector_times.size() == sector_count)
        return it->second;
    return hover.rows.insert_or_assign(key, build_lap_table_row(app, entry, sector_count))
        .first->second;
}

}  // namespace

kui::AnyElement render_lap_table(LapTable table, kui::Window& window, kui::App& app) {
    const kit::Theme& theme = kit::Theme::global(app);
    auto& hover = window.element_state<std::shared_ptr<LapTableHoverState>>(
        table.id, [] { return std::make_shared<LapTableHoverState>(); });
    const std::size_t n = table.sector_bests.size();

    std::vector<kui::EntityId> keys;
    keys.reserve(table.entries.size());
    for (const auto& entry : table.entries)
        keys.push_back(entry.key());
    if (hover->hovered && std::find(keys.begin(), keys.end(), *hover->hovered) == keys.end())
        hover->hovered.reset();

    std::vector<const LapTableRow*> rows;
    rows.reserve(table.entries.size());
    for (const auto& entry : table.entries)
        rows.push_back(&cached_row(*hover, entry, n, app));

    auto shared = std::make_shared<TableShared>();
    shared->file = file_bests(rows, n);
    shared->sector_bests = std::move(table.sector_bests);
    shared->global_best_lap = table.global_best_lap;

    auto column = kui::div();
    design::apply_type_spec(std::move(column), design::TypeRole::L2);
    column.id(table.id).flex().flex_col().w_full().child(header_row(n, theme));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool last = i + 1 == rows.size();
        if (rows.size() >= 2 && last && rows[i]->kind == telemetry::LapKind::OptimalLap) {
            auto divider = kui::div();
            divider.w_full()
                .h(kui::px(1))
                .flex_none()
                .bg(theme.colors.values[kit::theme_entry::border]);
            column.child(std::move(divider));
        }
        column.child(lazy_row(*rows[i], shared, hover));
    }
    return kui::into_any(std::move(column));
}

}  // namespace kelvanor::desk
