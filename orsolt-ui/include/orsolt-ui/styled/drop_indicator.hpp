#pragma once
// Drop indicators: the look of a drop zone while an item it accepts is dragged over it. The zone
// is filled with the theme's drop fill and the named edges get a 2 px border in the theme's
// drop-border colour; edges not named keep the zone's own borders.

#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/style.hpp"

#include <cstdint>

namespace orsolt::ui {

enum class DropEdges : std::uint8_t { none, top, bottom, left, right, all };

inline constexpr float drop_border_px = 2;

kui::StyleRefinement drop_indicator_style(kui::StyleRefinement style, DropEdges edges,
                                          const Theme& theme);

// The page column's edge indicator: `bottom` false borders the top edge, true the bottom edge.
kui::StyleRefinement drop_edge_style(kui::StyleRefinement style, bool bottom, const Theme& theme);

// Registers the indicator on a drop zone for items of type `Payload` only; the payload chooses
// the look by its type and is never read.
template <class Payload>
kui::Div drop_indicator(kui::Div zone, DropEdges edges, const kui::App& app) {
    const Theme& theme = Theme::global(app);
    kui::StyleRefinement look = drop_indicator_style(kui::StyleRefinement{}, edges, theme);
    zone.template drag_over<Payload>([look](kui::StyleRefinement) { return look; });
    return zone;
}

}  // namespace orsolt::ui
