/*
 * Sizes the kit's widget header row, adding the padding to its height twice, for above and below,
 * so that it does not eat into the height token.
 */
#include "kelvanor-desk/components/widget_header_bar.hpp"

#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"

namespace kelvanor::desk {

kui::Div widget_header_bar() {
    namespace design = orsolt::ui::design;
    const float padding = design::design_geometry("widget_padding");
    auto bar = orsolt::ui::widget_header_row();
    bar.min_w(kui::px(0))
        .h(kui::rems(design::design_geometry("widget_header") + 2 * padding))
        .flex_none()
        .p(kui::rems(padding));
    return bar;
}

}  // namespace kelvanor::desk
