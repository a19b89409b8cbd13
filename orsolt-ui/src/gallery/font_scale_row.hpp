#pragma once
// The gallery's font-scale buttons: five root sizes from XS to XL; the one in use is drawn
// selected and a click makes another the theme's font size in every window. The hint on what to
// try goes under them.

#include "ui-framework/div.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace orsolt::ui {

struct FontScale {
    const char* label;
    float root_size_px;
};
inline constexpr FontScale gallery_font_scales[] = {
    {"XS", 10}, {"Small", 12}, {"Medium", 14}, {"Large", 16}, {"XL", 18}};
inline constexpr const char* gallery_font_scale_hint =
    "Tab through controls. Test editing, keyboard selection, menus, and font scaling.";

kui::Div font_scale_row(kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
