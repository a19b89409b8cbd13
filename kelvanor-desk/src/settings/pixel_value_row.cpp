/*
 * Formats a pixel value as short text and lays it out to the right of its slider, which takes the
 * remaining width.
 */
#include "kelvanor-desk/settings/pixel_value_row.hpp"

#include <fmt/format.h>

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

std::string pixel_value_text(float value) {
    // Two decimals at most: 12.5 becomes "12.50" and then "12.5", while 8 becomes "8.00", "8." and
    // finally "8".
    std::string text = fmt::format("{:.2f}", value);
    // Only the decimals lose their zeros: the point stops the removal.
    while (!text.empty() && text.back() == '0' && text.find('.') != std::string::npos)
        text.pop_back();
    // Left over when both decimals were zeros; 100 ends as "100", its own zeros kept by the point.
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

kui::AnyElement render_pixel_value_row(kui::AnyElement slider, float value, kui::Hsla colour) {
    namespace design = orsolt::ui::design;
    auto text = kui::div().text_color(colour).child(
        kui::text(kui::SharedString(pixel_value_text(value) + " px")));
    return kui::into_any(
        kui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(kui::px(8))
            .child(kui::div().flex_1().child(std::move(slider)))
            .child(design::apply_type_spec(std::move(text), design::TypeRole::T1)));
}

}  // namespace kelvanor::desk
