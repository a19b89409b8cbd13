#include "orsolt-ui/icon/spinner.hpp"

#include "ui-framework/animation.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

#include <numbers>

namespace orsolt::ui {

kui::AnyElement Spinner::render(kui::Window& window, kui::App& app) && {
    Icon turned = std::move(icon).with_size(size);
    if (color)
        turned.text_color = color;
    kui::Svg glyph = std::move(turned).render(window, app);
    auto turning = kui::with_animation(
        std::move(glyph), kui::ElementId("circle"),
        kui::Animation(speed).repeating().with_easing(std::move(easing)),
        [](kui::Svg s, float t) { return std::move(s).rotate(t * 2 * std::numbers::pi_v<float>); });
    return kui::into_any(kui::div().child(std::move(turning)));
}

}  // namespace orsolt::ui
