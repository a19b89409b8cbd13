/*
 * Styles an empty block for the given type role, then moves the text into it as its only child.
 */
#include "gallery/gallery_parts.hpp"

#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

kui::Div gallery_role_text(kui::SharedString text, design::TypeRole role) {
    kui::Div block = design::apply_type_spec(kui::div(), role);
    block.child(kui::text(std::move(text)));
    return block;
}

}  // namespace orsolt::ui
