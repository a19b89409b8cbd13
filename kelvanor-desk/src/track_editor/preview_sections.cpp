/*
 * Builds small blocks of text from theme colours and type roles: a full-width title alone, or the
 * same title stacked above a description in a column.
 */
#include "kelvanor-desk/track_editor/preview_sections.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

kui::Div section_title(const char* text) {
    auto title = kui::div();
    title.w_full().text_color(design::design_color("foreground")).child(kui::text(text));
    return std::move(design::apply_type_spec(std::move(title), design::TypeRole::L1));
}

kui::Div titled_section(const char* title, const char* description, kui::Window& window) {
    auto column = kui::div();
    // The gap follows the window's rem size: 8 pixels at a rem of 14, 16 at a rem of 28.
    column.flex().flex_col().w_full().gap(kui::px(8.0F / 14.0F * window.rem_size()));
    column.child(section_title(title));
    auto body = kui::div();
    body.text_color(design::design_color("support")).child(kui::text(description));
    column.child(std::move(design::apply_type_spec(std::move(body), design::TypeRole::T2)));
    return column;
}

}  // namespace kelvanor::desk
