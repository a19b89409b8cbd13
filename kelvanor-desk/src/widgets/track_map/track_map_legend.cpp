/*
 * Lays out the colour legend of the track map as a column: the upper bound in a box, a gradient of
 * flat colour cells, and the lower bound in a second box. The sizes follow the rem size or the
 * height available, and the colours come from the same palette lookup with the active colour
 * vision.
 */
#include "kelvanor-desk/widgets/track_map/track_map_legend.hpp"

#include <cmath>

#include <fmt/format.h>

#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;

constexpr std::size_t legend_cells = 12;

kui::Div value_box(float unit) {
    return kui::div()
        .flex()
        .flex_col()
        .items_center()
        .gap(kui::px(unit))
        .py(kui::px(unit))
        .px(kui::px(3.0F * unit))
        .rounded(kui::px(8.0F * unit))
        .border(kui::px(unit))
        .border_color(design::design_color("border"))
        .bg(design::design_color("floating").opacity(0.7F))
        .text_color(design::design_color("support"));
}

// The kit's axis text, kept on one line so the legend stays as narrow as its gradient allows.
kui::Div axis_text(const std::string& text, const kui::App& app) {
    auto label = orsolt::ui::axis_label(kui::SharedString(text), app);
    label.whitespace_nowrap();
    return label;
}

}  // namespace

std::string format_track_map_legend_value(double value) {
    const double magnitude = std::abs(value);
    const int decimals = magnitude >= 100.0 ? 0 : (magnitude >= 10.0 ? 1 : 2);
    return fmt::format("{:.{}f}", value, decimals);
}

kui::Div track_map_legend(const std::optional<std::string>& channel_name, ValueRange range,
                          TrackMapPalette palette, bool inverted, float rem, const kui::App& app) {
    // One unit is one pixel at a rem of 14 pixels and grows in step with it.
    const float unit = rem / 14.0F;
    const auto& tokens = design::visualization_tokens();
    auto upper = value_box(unit);
    if (channel_name)
        upper.child(axis_text(*channel_name, app));
    upper.child(axis_text(format_track_map_legend_value(range.second), app));
    auto gradient =
        kui::div().flex().flex_col().flex_1().min_h(kui::px(tokens.legend_min_height * rem));
    // The map's own colours: the palette as the person's colour vision gives it.
    const ColourVision vision = active_colour_vision();
    // Children stack from the top down, so the palette index runs backwards: the first cell takes
    // index 11, the high end beside the upper bound, and the last takes index 0.
    for (std::size_t i = 0; i < legend_cells; ++i)
        gradient.child(
            kui::div()
                .flex_1()
                .w(kui::px(tokens.legend_width * rem))
                .bg(palette_color(palette, inverted, legend_cells - 1 - i, legend_cells, vision)));
    auto lower = value_box(unit).child(axis_text(format_track_map_legend_value(range.first), app));
    // The column's height is a fraction of its parent's; the gradient flexes to fill what the two
    // boxes leave.
    auto column = kui::div()
                      .flex()
                      .flex_col()
                      .items_center()
                      .gap(kui::px(2.0F * unit))
                      .py(kui::px(2.0F * unit))
                      .h(kui::relative(tokens.legend_height_fraction))
                      .child(std::move(upper))
                      .child(std::move(gradient))
                      .child(std::move(lower));
    // The full height gives the column's relative height something to refer to, and flex_none
    // keeps the legend from being squeezed when its row runs short of width.
    return kui::div()
        .flex()
        .flex_none()
        .h_full()
        .items_center()
        .justify_center()
        .border_l(kui::px(unit))
        .border_color(design::design_color("border"))
        .px(kui::px(tokens.legend_padding * rem))
        .child(std::move(column));
}

}  // namespace kelvanor::desk::widgets
