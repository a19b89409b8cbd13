/*
 * Builds a full-width bordered column for a section, and a title to go with it. Both return a div
 * that the caller can extend with children.
 */
#include "orsolt-ui/styled/section_box.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"

#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

namespace {

constexpr float section_padding_px = 8;
constexpr float section_border_px = 1;

// Converts design pixels to rems, so padding and border grow with the rem size.
kui::AbsoluteLength design_px(float px) {
    return kui::rems(px / design::design_px_per_rem);
}

}  // namespace

kui::Div section_box(const kui::App& app) {
    kui::Div box = kui::div();
    box.flex()
        .flex_col()
        .w_full()
        .p(design_px(section_padding_px))
        .border(design_px(section_border_px))
        .border_color(theme_border(Theme::global(app)))
        .bg(design::visualization_tokens().panel);
    return box;
}

kui::Div section_title(kui::SharedString text) {
    kui::Div title = design::apply_type_spec(kui::div(), design::TypeRole::L1);
    // Set after the type spec, so this weight wins over one the spec may set.
    title.font_weight(section_title_weight)
        .text_color(design::design_color("foreground"))
        .child(kui::text(std::move(text)));
    return title;
}

}  // namespace orsolt::ui
