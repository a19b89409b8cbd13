/*
 * Draws a palette choice as a strip of sample colours beside its title, and wraps that drawing in
 * a shared renderer for a list of options. The renderer turns an item's index into a palette
 * through its own copy of the order. The samples come from palette_color, so they follow the
 * inversion and the colour vision active when the row is built.
 */
#include "kelvanor-desk/widgets/track_map/track_map_palette_title.hpp"
#include "kelvanor-desk/widgets/track_map/palette_option_titles.hpp"

#include <string>

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "widgets/track_map/track_map_settings_titles.hpp"

namespace kelvanor::desk::widgets {

namespace {

constexpr std::size_t strip_cells = 16;
constexpr float px_per_rem = 14.F;
constexpr float cell_width_px = 4.F;
constexpr float cell_height_px = 10.F;
constexpr float strip_radius_px = 3.F;
constexpr float strip_border_opacity = 0.22F;
constexpr float strip_border_px = 1.F;
constexpr float option_gap_px = 8.F;

// Sizes are written in pixels at a 14 px root and become rem, so they scale with the root size: 8
// px is about 0.57 rem.
auto rem_of_px(float design_px) {
    return kui::rems(design_px / px_per_rem);
}

}  // namespace

kui::AnyElement render_palette_option(TrackMapPalette palette, bool inverted) {
    const ColourVision vision = active_colour_vision();
    auto strip = kui::div();
    // Hiding the overflow cuts the square end cells to the strip's rounded corners.
    strip.flex()
        .flex_row()
        .flex_none()
        .rounded(rem_of_px(strip_radius_px))
        .overflow_hidden()
        .border(rem_of_px(strip_border_px))
        .border_color(kui::Hsla{0, 0, 0, strip_border_opacity});
    // Passing strip_cells as the count makes cell 0 and cell 15 show the two ends of the palette.
    for (std::size_t i = 0; i < strip_cells; ++i)
        strip.child(kui::div()
                        .flex_none()
                        .w(rem_of_px(cell_width_px))
                        .h(rem_of_px(cell_height_px))
                        .bg(palette_color(palette, inverted, i, strip_cells, vision)));
    auto label = kui::div();
    orsolt::ui::design::apply_type_spec(std::move(label), orsolt::ui::design::TypeRole::T1);
    label.flex_none().whitespace_nowrap().child(
        kui::text(kui::SharedString(std::string(track_map_titles::title(palette)))));
    auto row = kui::div();
    row.flex()
        .flex_row()
        .items_center()
        .w_full()
        .min_w(kui::px(0))
        .gap(rem_of_px(option_gap_px))
        .child(std::move(strip))
        .child(std::move(label));
    return kui::into_any(std::move(row));
}

}  // namespace kelvanor::desk::widgets

namespace kelvanor::desk {

std::shared_ptr<const orsolt::ui::ItemTitleRenderer> palette_option_titles(
    std::vector<application::records::widgets::TrackMapPalette> order, bool inverted) {
    // The inversion is fixed at creation, so a change of it needs a new renderer. An item beyond
    // the order makes at() throw.
    return std::make_shared<const orsolt::ui::ItemTitleRenderer>(
        [order = std::move(order), inverted](std::size_t item, kui::Window&, kui::App&) {
            return widgets::render_palette_option(order.at(item), inverted);
        });
}

}  // namespace kelvanor::desk
