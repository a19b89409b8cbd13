/*
 * Builds rows of small coloured cells that show a palette, either as bare cells added to a given
 * container or as a swatch followed by the palette's name. Both take their colours from
 * palette_color and read the colour vision setting anew on each call.
 */
#include "kelvanor-desk/widgets/track_map_palette_title.hpp"

#include "orsolt-ui/design/token_sets.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::widgets {

namespace {

constexpr std::size_t swatch_cells = 8;
// Sizes are written as pixels over a root size of 14. At that size a cell is 4 by 10 pixels, and
// the swatch of eight cells is 32 wide.
constexpr float cell_width_rems = 4.F / 14;
constexpr float swatch_height_rems = 10.F / 14;
constexpr float title_gap_rems = 8.F / 14;

}  // namespace

void render_palette_preview(TrackMapPalette palette, bool inverted, std::size_t start,
                            std::size_t end, kui::Div& container) {
    // The cast relies on ColourVision listing its values in the same order as the design index.
    const auto vision = static_cast<ColourVision>(orsolt::ui::design::color_vision_index());
    // Here end is also the number of colours the palette is divided into, so cells 4 to 7 of 8
    // keep the colours they have in the full row. Nothing is added when start is not below end.
    for (std::size_t i = start; i < end; ++i)
        container.child(kui::div()
                            .w(kui::rems(cell_width_rems))
                            .h(kui::rems(swatch_height_rems))
                            .bg(palette_color(palette, inverted, i, end, vision)));
}

kui::AnyElement palette_title_element(TrackMapPalette palette, kui::SharedString name) {
    const auto vision = static_cast<ColourVision>(orsolt::ui::design::color_vision_index());
    auto swatch = kui::div();
    // The swatch keeps its full width in a narrow row, so the name gives way instead.
    swatch.flex().flex_row().flex_shrink_0().rounded(kui::px(2)).overflow_hidden();
    for (std::size_t i = 0; i < swatch_cells; ++i)
        swatch.child(kui::div()
                         .w(kui::rems(cell_width_rems))
                         .h(kui::rems(swatch_height_rems))
                         .bg(palette_color(palette, false, i, swatch_cells, vision)));
    auto row = kui::div();
    // The zero minimum widths let the row and its text become narrower than the name, which is
    // then cut with an ellipsis.
    row.flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(title_gap_rems))
        .min_w(kui::px(0))
        .child(std::move(swatch))
        .child(kui::div()
                   .min_w(kui::px(0))
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .text_ellipsis()
                   .child(kui::text(std::move(name))));
    return kui::into_any(std::move(row));
}

}  // namespace kelvanor::desk::widgets
