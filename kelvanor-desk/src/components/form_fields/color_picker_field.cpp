#include "kelvanor-desk/components/form_fields/color_picker_field.hpp"

#include <string>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// The palettes hold a first colour and this many lap colours.
constexpr std::size_t palette_lap_colors = 9;
constexpr float swatch_rems = 18.F / 14;
constexpr float swatch_gap_rems = 4.F / 14;

std::vector<kui::Hsla> palette(kui::Hsla first) {
    std::vector<kui::Hsla> colors{first};
    const std::vector<kui::Hsla>& laps = design::visualization_tokens().lap_colors;
    for (std::size_t i = 0; i < palette_lap_colors && i < laps.size(); ++i)
        colors.push_back(laps[i]);
    return colors;
}

kui::Div swatch(kui::Hsla color, bool chosen, const std::string& id, std::size_t position) {
    auto box = kui::div()
                   .id(kui::SharedString(id + "-" + std::to_string(position)))
                   .role(kui::AccessRole::button)
                   .aria_label(kui::SharedString("Color " + std::to_string(position + 1)))
                   .size(kui::rems(swatch_rems))
                   .rounded(kui::rems(swatch_rems / 4))
                   .bg(color)
                   .border(kui::px(2))
                   .border_color(chosen ? design::design_color("foreground")
                                        : design::design_color("border"));
    return box;
}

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

kui::AnyElement color_picker_field(ColorChoices choices, const std::string& id, bool interactive) {
    auto field = kui::div();
    field.id(kui::SharedString(id))
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(swatch_gap_rems));
    for (std::size_t position = 0; position < choices.colors.size(); ++position) {
        auto box = swatch(choices.colors[position], position == choices.selected, id, position);
        if (interactive && choices.on_choose)
            box.cursor_pointer().on_click(
                [choose = choices.on_choose, position](const kui::ClickEvent&, kui::Window& w,
                                                       kui::App& a) { choose(position, w, a); });
        field.child(std::move(box));
    }
    return kui::into_any(std::move(field));
}

}  // namespace kelvanor::desk
