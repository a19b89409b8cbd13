/*
 * Lays out single rows of a settings form from elements the caller has already built. One kind
 * sets a growing label beside a control of fixed width and a trailing element; the other sets a
 * label beside a column that holds a control and a text input. The elements passed in are moved
 * into the row, and the row comes back as a plain Div that the caller can still style or extend.
 */
#include "kelvanor-desk/components/settings_form/setting_rows.hpp"

#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk::settings_form {
namespace {

constexpr float card_row_min_height_px = 36;
constexpr float card_control_width_px = 140;
constexpr float setting_column_width_px = 280;
constexpr float setting_column_min_width_px = 120;
// The right-hand column never takes more of the row than this, so the label keeps some room.
constexpr float setting_column_max_share = 0.72F;
constexpr float setting_input_width_px = 120;

}  // namespace

kui::Div settings_card_row(kui::AnyElement label, kui::AnyElement control,
                           kui::AnyElement trailing) {
    auto label_part = kui::div();
    // A zero basis with growth gives the label whatever width the control and the trailing element
    // leave over. The zero minimum lets it become narrower than its own content instead of pushing
    // them out of the row.
    label_part.flex_grow()
        .flex_shrink(1.0F)
        .flex_basis(kui::px(0))
        .min_w(kui::px(0))
        .child(std::move(label));
    auto control_part = kui::div();
    control_part.flex_none().w(design_px(card_control_width_px)).child(std::move(control));
    auto row = kui::div();
    row.flex()
        .flex_row()
        .items_center()
        .w_full()
        .min_h(design_px(card_row_min_height_px))
        .px(design_px(16))
        .py(design_px(8))
        .gap(design_px(8))
        .child(std::move(label_part))
        .child(std::move(control_part))
        .child(std::move(trailing));
    return row;
}

kui::Div setting_row(std::string label, kui::AnyElement control,
                     const kui::Entity<orsolt::ui::InputState>& input, bool input_disabled,
                     kui::Window& window, kui::App& app) {
    auto field = kui::div();
    // The field keeps its width while the column shrinks, and the input's relative minimum of 1
    // makes it fill that field.
    field.w(design_px(setting_input_width_px))
        .flex_none()
        .child(orsolt::ui::Input(input)
                   .disabled(input_disabled)
                   .min_w(kui::Length(kui::relative(1)))
                   .render(window, app));
    auto controls = kui::div();
    controls.flex()
        .flex_row()
        .w_full()
        .items_center()
        .justify_end()
        .gap(design_px(4))
        .child(std::move(control))
        .child(std::move(field));
    auto column = kui::div();
    // The column asks for 280 design pixels and may shrink towards 120. The share caps it as well:
    // in a row 300 design pixels wide it gets at most 216.
    column.w(design_px(setting_column_width_px))
        .min_w(design_px(setting_column_min_width_px))
        .max_w(kui::Length(kui::relative(setting_column_max_share)))
        .flex_shrink(1.0F)
        .child(std::move(controls));
    // The kit's support-text row: label at the start, the column spread to the far end.
    auto row = orsolt::ui::support_text(kui::SharedString(std::move(label)));
    row.child(std::move(column));
    return row;
}

}  // namespace kelvanor::desk::settings_form
