/*
 * Draws a small close button whose glyph changes colour while the pointer is over it. The hover
 * flag lives in the window under a name made from the tile's id, so tiles in one window need
 * different ids. The hover handler writes the flag and asks for a refresh, and the next render
 * reads it to pick the colour.
 */
#include "kelvanor-desk/components/window_chrome/compact_close_tile.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

#include <memory>

namespace kelvanor::desk {

using orsolt::ui::IconName;

namespace design = orsolt::ui::design;

namespace {

constexpr float tile_radius_px = 4;
constexpr IconName::Value close_icon = IconName::figma_close;

// Whether the pointer is over the tile, kept by the window beside the tile's id.
struct TileHover {
    bool hovered = false;
};

}  // namespace

kui::AnyElement compact_close_tile(kui::ElementId id, std::string tooltip,
                                   kui::ClickHandler on_click, kui::Window& window, kui::App&) {
    // The state is a shared pointer so that the handler, which runs after this call has returned,
    // changes the same flag that the next render looks up.
    auto hover = window.element_state<std::shared_ptr<TileHover>>(
        kui::ElementId(kui::SharedString(id.to_string() + "/hovered")),
        [] { return std::make_shared<TileHover>(); });
    const auto tile = kui::rems(design::design_geometry("compact_tile"));
    // The token counts in rems, so a glyph of 0.5 at a rem size of 16 becomes 8 pixels.
    const float glyph_px = design::design_geometry("compact_glyph") * window.rem_size();
    auto icon = orsolt::ui::Icon(IconName::path(close_icon))
                    .with_color(design::design_color(hover->hovered ? "foreground" : "support"));
    icon.style_value.size_value.width = kui::Length(kui::px(glyph_px));
    icon.style_value.size_value.height = kui::Length(kui::px(glyph_px));

    auto element = kui::div();
    element.id(std::move(id))
        .flex()
        .flex_row()
        .flex_none()
        .items_center()
        .justify_center()
        .w(tile)
        .h(tile)
        .rounded(kui::rems(tile_radius_px / design::design_px_per_rem))
        .cursor_pointer()
        .active([](kui::StyleRefinement s) { return s.bg(design::design_color("unchecked")); })
        .tooltip(orsolt::ui::text_tooltip(kui::SharedString(std::move(tooltip))))
        .on_click(std::move(on_click))
        .on_hover([hover](bool hovered, kui::Window& w, kui::App&) {
            // Only a real change asks for a redraw.
            if (hover->hovered == hovered)
                return;
            hover->hovered = hovered;
            w.refresh();
        });
    return kui::into_any(
        orsolt::ui::hover_bg_token_border(std::move(element)).child(std::move(icon)));
}

}  // namespace kelvanor::desk
