/*
 * Builds a style modifier that marks a drop target: it tints the background and draws an accent
 * line on the edge where the dragged item would land.
 */
#include "kelvanor-desk/page/row_drop_indicator.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

namespace kelvanor::desk {

namespace {

// The pixel figure holds for a rem of 14 pixels: 0.1428571 * 14 = 2.
constexpr float drop_edge_rems = 0.1428571F;  // 2 logical pixels

}  // namespace

kui::StyleModifier drop_indicator(DropEdge edge) {
    return [edge](kui::StyleRefinement style) {
        namespace design = orsolt::ui::design;
        // Applied before the edge is looked at, so the tint doesn't depend on it.
        style.bg(design::design_color("selected"));
        const auto width = kui::rems(drop_edge_rems);
        if (edge == DropEdge::top)
            style.border_t(width).border_color(design::design_color("accent"));
        if (edge == DropEdge::bottom)
            style.border_b(width).border_color(design::design_color("accent"));
        if (edge == DropEdge::left)
            style.border_l(width).border_color(design::design_color("accent"));
        if (edge == DropEdge::right)
            style.border_r(width).border_color(design::design_color("accent"));
        return style;
    };
}

}  // namespace kelvanor::desk
