/*
 * Draws a small colour button that opens a popover with a row of colour tiles, or just the button
 * when the field is not interactive. The choice builders pair a list of design colours with a
 * selected index, and the button shows the colour at that index. An interactive frame writes its
 * palette and handler into a cell kept by the window, and the popover's row reads that shared
 * cell, so an open row works with the latest ones. A click reports the tile's position, not its
 * colour, and then closes the popover.
 */
#include "kelvanor-desk/components/form_fields/color_picker_field.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/popover/popover.hpp"
#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// The palettes hold a first colour and this many lap colours.
constexpr std::size_t palette_lap_colors = 9;
constexpr float button_px = 20;
constexpr float button_dot_px = 8;
constexpr float tile_px = 20;
constexpr float tile_dot_px = 12;
constexpr float tile_gap_px = 4;

// Puts the given colour at position 0 and the lap colours behind it, so position 1 is the first
// lap colour. A short token list gives a short palette: 4 lap colours make 5 entries.
std::vector<kui::Hsla> palette(kui::Hsla first) {
    std::vector<kui::Hsla> colors{first};
    const std::vector<kui::Hsla>& laps = design::visualization_tokens().lap_colors;
    for (std::size_t i = 0; i < palette_lap_colors && i < laps.size(); ++i)
        colors.push_back(laps[i]);
    return colors;
}

// What the open popover's row shows and calls: the owner's palette and handler of the latest
// frame, kept by the window under the picker's id.
struct PaletteCell {
    std::vector<kui::Hsla> colors;
    ColorChoice on_choose;
    std::optional<kui::Entity<kit::PopoverState>> popover;
};

// Keeps no colours of its own. It reads the cell whenever it renders, which is how a palette
// replaced by a later frame reaches a row that already exists.
struct PaletteRow {
    std::shared_ptr<PaletteCell> cell;

    kui::AnyElement render(kui::Window&, kui::Context<PaletteRow>&) const {
        auto row = kui::div();
        row.flex().flex_row().items_center().gap(settings_form::design_px(tile_gap_px));
        for (std::size_t position = 0; position < cell->colors.size(); ++position)
            row.child(tile(position));
        return kui::into_any(std::move(row));
    }

    // The element id and the reported position count from 0, the accessible label from 1: the tile
    // at position 0 is labelled "Color 1".
    kui::Div tile(std::size_t position) const {
        auto dot = kui::div();
        dot.w(settings_form::design_px(tile_dot_px))
            .h(settings_form::design_px(tile_dot_px))
            .rounded(kui::px(9999))
            .bg(cell->colors[position]);
        auto box = kui::div();
        box.id(kui::ElementId("color-picker", position))
            .role(kui::AccessRole::button)
            .aria_label(kui::SharedString("Color " + std::to_string(position + 1)))
            .w(settings_form::design_px(tile_px))
            .h(settings_form::design_px(tile_px))
            .flex()
            .items_center()
            .justify_center()
            .rounded(settings_form::design_px(4))
            .cursor_pointer()
            .hover([](kui::StyleRefinement s) {
                s.background = design::design_color("hover");
                return s;
            })
            .child(std::move(dot));
        // Captures the cell rather than the row, so the handler is looked up at the time of the
        // click and not when the tile was drawn.
        box.on_click([cell = cell, position](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            // Without a handler the click does nothing, and the popover stays open.
            if (!cell->on_choose)
                return;
            // The owner hears of the choice first; the popover is dismissed only after the handler
            // returns.
            cell->on_choose(position, w, a);
            if (cell->popover)
                a.update(*cell->popover,
                         [&](kit::PopoverState& popover, kui::Context<kit::PopoverState>& cx) {
                             popover.dismiss(w, cx);
                         });
        });
        return box;
    }
};

}  // namespace

ColorChoices axis_color_choices(std::size_t selected, ColorChoice on_choose) {
    return {.colors = palette(design::design_color("divider")),
            .selected = selected,
            .on_choose = std::move(on_choose)};
}

ColorChoices reference_line_color_choices(std::size_t selected, ColorChoice on_choose) {
    return {.colors = palette(design::design_color("support")),
            .selected = selected,
            .on_choose = std::move(on_choose)};
}

// Has no extra colour in front, so an index means something else here than in the two lists above:
// index 3 is the fourth lap colour here and the third one there.
ColorChoices lap_color_choices(std::size_t selected, ColorChoice on_choose) {
    const std::vector<kui::Hsla>& laps = design::visualization_tokens().lap_colors;
    std::vector<kui::Hsla> colors(
        laps.begin(),
        laps.begin() + static_cast<std::ptrdiff_t>(std::min(palette_lap_colors, laps.size())));
    return {.colors = std::move(colors), .selected = selected, .on_choose = std::move(on_choose)};
}

kui::AnyElement ColorButton::render() const {
    auto dot = kui::div();
    // The border is one design pixel wide in every state and merely transparent when idle, so
    // highlighting or opening changes a colour and not the dot's size.
    dot.w(settings_form::design_px(button_dot_px))
        .h(settings_form::design_px(button_dot_px))
        .rounded(kui::px(9999))
        .bg(color)
        .border(settings_form::design_px(1))
        .border_color(highlighted || open ? design::design_color("foreground")
                                          : kui::Hsla{0, 0, 0, 0});
    auto box = kui::div();
    box.id("color-button")
        .role(kui::AccessRole::button)
        .aria_label("Choose color")
        .w(settings_form::design_px(button_px))
        .h(settings_form::design_px(button_px))
        .flex()
        .items_center()
        .justify_center()
        .child(std::move(dot));
    if (interactive)
        box.cursor_pointer();
    return kui::into_any(std::move(box));
}

// An index past the end, which includes any index into an empty list, gives the secondary colour
// instead of an out-of-range read.
kui::Hsla shown_color(const ColorChoices& choices) {
    return choices.selected < choices.colors.size() ? choices.colors[choices.selected]
                                                    : design::design_color("secondary");
}

kui::AnyElement color_picker_field(ColorChoices choices, const std::string& id, bool interactive,
                                   kui::Window& window, kui::App& app, bool highlighted) {
    // Must be read before the colours are moved into the cell below.
    const kui::Hsla color = shown_color(choices);
    // Leaves before any window state is requested, so a field that is not interactive creates
    // neither a cell nor a popover.
    if (!interactive)
        return ColorButton{.color = color, .highlighted = highlighted}.render();
    const kui::SharedString popover_id(id);
    auto& cell = window.element_state<std::shared_ptr<PaletteCell>>(
        kui::ElementId(kui::SharedString(id + "-palette")),
        [] { return std::make_shared<PaletteCell>(); });
    // The cell is refreshed on each interactive frame, before the popover renders, because its
    // content and the click handlers read from it.
    cell->colors = std::move(choices.colors);
    cell->on_choose = std::move(choices.on_choose);
    cell->popover = kit::Popover::state(popover_id, window, app);
    return kit::Popover(popover_id)
        .trigger([color, highlighted](bool open) {
            return ColorButton{
                .color = color, .highlighted = highlighted, .interactive = true, .open = open}
                .render();
        })
        .content([cell = cell](kui::Window&, kui::App& a) {
            return kit::PopoverContent{
                kui::to_any_view(a.new_entity<PaletteRow>(
                    [&](kui::Context<PaletteRow>&) { return PaletteRow{cell}; })),
                std::nullopt};
        })
        .render(window, app);
}

}  // namespace kelvanor::desk
