/*
 * Gives the width of a text in the font of a design type role, at the window's current rem size.
 */
#include "kelvanor-desk/components/measure_text_width.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/line_width.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

float measure_text_width(std::string_view text, orsolt::ui::design::TypeRole role,
                         const kui::Window& window, kui::App& app) {
    namespace design = orsolt::ui::design;
    const design::TypeSpec& spec = design::design_type_spec(role);
    kui::Font font;
    font.family = kui::SharedString(spec.font_family);
    font.weight.value = static_cast<int>(spec.weight);
    // Goes from design pixels to rems to window pixels: at 14 design pixels per rem, a 21 px role
    // in a window with a 16 px rem measures at 24.
    const float size = spec.size_px / design::design_px_per_rem * window.rem_size();
    return kui::line_width(app.text_system(), text, font, size);
}

}  // namespace kelvanor::desk
