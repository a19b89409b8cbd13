/*
 * Builds the two layout pieces of a settings form: a column that holds a section's rows, and a row
 * that pairs a label with its control.
 */
#include "kelvanor-desk/widgets/settings_form.hpp"

#include <string>

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::widgets {

namespace {

// One fixed width for every label, so that the controls of stacked rows start at the same x.
constexpr float label_width_px = 120.0F;

}  // namespace

kui::Div settings_section(std::string_view title) {
    auto section = kui::div();
    section.flex().flex_col().w_full().gap(kui::px(8));
    // An empty title adds no heading child, so the column's gap leaves no blank space above the
    // first row.
    if (!title.empty())
        section.child(kui::div()
                          .text_color(orsolt::ui::design::design_color("foreground"))
                          .child(kui::text(kui::SharedString(std::string(title)))));
    return section;
}

kui::Div settings_field(std::string_view label, kui::AnyElement control) {
    auto field = kui::div();
    field.flex()
        .flex_row()
        .items_center()
        .gap(kui::px(8))
        .child(kui::div()
                   .flex_none()
                   .w(kui::px(label_width_px))
                   .child(kui::text(kui::SharedString(std::string(label)))))
        .child(
            kui::div().flex_none().w(kui::px(settings_control_width_px)).child(std::move(control)));
    return field;
}

}  // namespace kelvanor::desk::widgets
