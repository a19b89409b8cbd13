/*
 * Draws a glyph as an svg, either still or turning, in its own colour or else the window's current
 * text colour. Both forms turn a size step into a length through the same lookup, but only the
 * still one honours a separate width and height.
 */
#include "orsolt-ui/button/kit_icon.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/animation.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/svg.hpp"
#include "ui-framework/window.hpp"

#include <numbers>

namespace orsolt::ui {

namespace {

// The pixels kind gives a fixed length; the named steps are in rems and so scale with the root
// size. Medium and large leave the switch and share the icon_glyph length.
kui::Length step_length(ComponentSize size) {
    switch (size.kind) {
        case ComponentSize::Kind::pixels:
            return kui::px(size.pixels);
        case ComponentSize::Kind::extra_small:
        case ComponentSize::Kind::small:
            return kui::rems(design::design_geometry("compact_glyph"));
        case ComponentSize::Kind::medium:
        case ComponentSize::Kind::large:
            break;
    }
    return kui::rems(design::design_geometry("icon_glyph"));
}

template <class E>
void apply_size(E& element, const KitIcon& icon, kui::Window& window) {
    if (icon.width)
        element.w(*icon.width);
    if (icon.height)
        element.h(*icon.height);
    if (!icon.width && !icon.height)
        element.size(kui::px(design::design_geometry("compact_glyph") * window.rem_size()));
    // Applied last, so that a given size sets both sides over the width, height or default chosen
    // above.
    if (icon.size)
        element.size(step_length(*icon.size));
}

}  // namespace

kui::AnyElement KitIcon::render(kui::Window& window, kui::App&) const {
    // An invisible icon still takes up the same room as a drawn one, so its neighbours don't move
    // when it appears.
    if (invisible) {
        auto place = kui::div();
        place.flex_shrink(0);
        apply_size(place, *this, window);
        return kui::into_any(std::move(place));
    }
    auto glyph = kui::svg();
    glyph.path(path).flex_shrink(0).text_color(color.value_or(window.text_style().color));
    apply_size(glyph, *this, window);
    return kui::into_any(std::move(glyph));
}

kui::AnyElement KitSpinner::render(kui::Window& window, kui::App& app) const {
    KitIcon turned = icon;
    turned.size = size;
    turned.width.reset();
    turned.height.reset();
    if (color)
        turned.color = color;
    auto glyph = kui::svg();
    glyph.path(turned.path)
        .flex_shrink(0)
        .text_color(turned.color.value_or(window.text_style().color))
        .size(step_length(size));
    (void)app;
    return kui::into_any(
        kui::with_animation(std::move(glyph), kui::ElementId("spinner"),
                            kui::Animation(spinner_turn).repeating(), [](kui::Svg s, float t) {
                                // At t = 0.25 the angle is pi / 2, a quarter turn; t = 1 ends
                                // where t = 0 began, so the repeat shows no jump.
                                return std::move(s).rotate(t * 2 * std::numbers::pi_v<float>);
                            }));
}

}  // namespace orsolt::ui
