/*
 * Makes a square svg, sized in rems by a design token, that flex layout cannot shrink.
 */
#include "orsolt-ui/styled/icon_element.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

namespace orsolt::ui {

kui::Svg kit_icon_element() {
    const float side = design::design_geometry("compact_glyph");
    return kui::svg().flex_none().w(kui::rems(side)).h(kui::rems(side));
}

}  // namespace orsolt::ui
