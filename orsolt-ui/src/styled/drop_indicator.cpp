/*
 * Styles a drop target with the theme's drop fill and a border on the chosen edges. The edge
 * choice is first turned into four flags, which then decide the border calls.
 */
#include "orsolt-ui/styled/drop_indicator.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"

namespace orsolt::ui {

namespace {

struct BorderedEdges {
    bool top = false;
    bool right = false;
    bool bottom = false;
    bool left = false;
};

BorderedEdges bordered(DropEdges edges) {
    switch (edges) {
        case DropEdges::none:
            return {};
        case DropEdges::top:
            return {.top = true};
        case DropEdges::bottom:
            return {.bottom = true};
        case DropEdges::left:
            return {.left = true};
        case DropEdges::right:
            return {.right = true};
        case DropEdges::all:
            return {.top = true, .right = true, .bottom = true, .left = true};
    }
    // Reached only by a value outside the enumerators, which then gets no border.
    return {};
}

}  // namespace

kui::StyleRefinement drop_indicator_style(kui::StyleRefinement style, DropEdges edges,
                                          const Theme& theme) {
    style.bg(theme_drop_fill(theme));
    const BorderedEdges on = bordered(edges);
    // With no edge chosen the fill stays, but border width and colour are left as the caller had
    // them.
    if (!(on.top || on.right || on.bottom || on.left))
        return style;
    // Dividing by the pixels per rem gives a width that scales with the rem size.
    const kui::AbsoluteLength width = kui::rems(drop_border_px / design::design_px_per_rem);
    if (on.top)
        style.border_t(width);
    if (on.right)
        style.border_r(width);
    if (on.bottom)
        style.border_b(width);
    if (on.left)
        style.border_l(width);
    style.border_color(theme_drop_border(theme));
    return style;
}

// For insertion between items: one edge is marked, the bottom or the top, and the fill is applied
// as well.
kui::StyleRefinement drop_edge_style(kui::StyleRefinement style, bool bottom, const Theme& theme) {
    return drop_indicator_style(std::move(style), bottom ? DropEdges::bottom : DropEdges::top,
                                theme);
}

}  // namespace orsolt::ui
