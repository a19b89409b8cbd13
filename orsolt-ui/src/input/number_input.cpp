/*
 * Draws a number field as one row, a minus button, a text input and a plus button, all working on
 * the same InputState. Rendering first settles the state's input mask, then reads the text, focus
 * and error signs from the state and the style to choose one look for the row. The buttons and the
 * two step actions hold weak handles and end in the state's own step, so the row keeps no value
 * itself. Background and border belong to the row, and the inner input is drawn without its own.
 */
#include "orsolt-ui/input/number_input.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/input/number_format.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// The step buttons' narrow side padding, 8 px at the 14 px root size.
constexpr float narrow_padding_rems = 8.f / 14;

const char* look_name(FieldLook look) {
    switch (look) {
        case FieldLook::disabled:
            return "disabled";
        case FieldLook::error:
            return "error";
        case FieldLook::focus:
            return "focus";
        case FieldLook::normal:
            return "normal";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can still
    // warn when a new look is left out of the switch.
    return "normal";
}

// Compares with == and no tolerance, so a color that differs slightly in one channel does not
// match.
bool bits_equal(kui::Hsla a, kui::Hsla b) {
    return a.h == b.h && a.s == b.s && a.l == b.l && a.a == b.a;
}

// A transparent icon button that steps the value: it never takes keyboard focus, and a click
// moves focus into the field, shows the caret and then steps. It is `height` pixels wide at any
// root size, as tall as the row.
kui::AnyElement step_button(const char* id, kui::SharedString icon, bool increment, float height,
                            bool disabled, kui::Entity<InputState> state, kui::Window& window,
                            kui::App& app) {
    kui::StyleRefinement shape;
    shape.w(kui::px(height))
        .h(kui::Length(kui::relative(1)))
        .rounded(kui::px(0))
        .bg(design::design_color("transparent"))
        .px(kui::rems(narrow_padding_rems));
    auto step = [weak = state.downgrade(), increment](const kui::ClickEvent&, kui::Window& w,
                                                      kui::App& a) {
        (void)a.update(weak, [&](InputState& s, kui::Context<InputState>& cx) {
            w.focus(s.focus_handle);
            s.blink_cursor.pause(cx);
            s.step(increment, w, cx);
        });
    };
    // The glyph keeps the compact size a new icon has; a button would grow it to its tile's.
    return kui::into_any(Button(id)
                             .icon(Icon(std::move(icon)).with_size(SizeStep::small()))
                             .variant({design::ButtonKind::transparent_icon, {}})
                             .size(SizeStep::px(height))
                             .style(std::move(shape))
                             .tab_stop(false)
                             .disabled(disabled)
                             .on_click(std::move(step))
                             .render(window, app));
}

}  // namespace

// A size given in pixels is returned as it is, whatever the root size; the other kinds scale with
// `rem_size`. Every kind besides pixels and xsmall gets the control height.
float number_input_height(SizeStep size, float rem_size) {
    if (size.kind == SizeStep::Kind::pixels)
        return size.pixels;
    if (size.kind == SizeStep::Kind::xsmall)
        return design::design_geometry("compact_tile") * rem_size;
    return design::design_geometry("control") * rem_size;
}

// Callable only on an expiring NumberInput, because the prefix and suffix are moved into the inner
// input.
kui::Div NumberInput::render(kui::Window& window, kui::App& app) && {
    // Runs on each render and before the state is read below. A state that keeps its own mask is
    // left alone; any other has its mask replaced by the number mask.
    if (!app.read(state).keeps_own_mask)
        (void)app.update(state, [](InputState& s, kui::Context<InputState>&) {
            s.input_mask = InputMask::number();
        });
    const InputState& s = app.read(state);
    // The whole text must be a number, with no trimming: "12.5" gives 12.5, while an empty text,
    // "-" or " 12" gives none, and the row then carries no numeric value for accessibility.
    std::optional<double> value = parse_number(s.text());
    float h = number_input_height(size, window.rem_size());

    // An owner can signal an error through the flag or just by styling the border with the danger
    // color.
    bool in_error =
        invalid || (style.border_color_value &&
                    bits_equal(*style.border_color_value, design::design_color("danger")));
    bool focused = s.focus_handle.is_focused(window);
    // The first match wins: an invalid field with focus looks like an error, and a disabled one
    // looks disabled even if it is invalid.
    FieldLook look = disabled   ? FieldLook::disabled
                     : in_error ? FieldLook::error
                     : focused  ? FieldLook::focus
                                : FieldLook::normal;
    // Background and text color come from `base`, which knows only disabled and normal; error and
    // focus change nothing but the border, taken from `current`.
    design::ControlColors base =
        design::design_control_colors("input", disabled ? "disabled" : "normal");
    design::ControlColors current = design::design_control_colors("input", look_name(look));

    auto row = kui::div();
    // The id includes the state's id, so number fields over different states stay distinct.
    row.id(kui::ElementId("number-input", state.id()))
        .flex()
        .flex_row()
        .items_center()
        .role(kui::AccessRole::spin_button)
        .key_context("NumberInput");
    if (value)
        row.aria_numeric_value(*value);
    auto weak = state.downgrade();
    // Both actions step as the buttons do, but leave focus and the caret alone.
    row.on_action<number_input::Increment>(
        [weak](const number_input::Increment&, kui::Window& w, kui::App& a) {
            (void)a.update(
                weak, [&](InputState& st, kui::Context<InputState>& cx) { st.step(true, w, cx); });
        });
    row.on_action<number_input::Decrement>(
        [weak](const number_input::Decrement&, kui::Window& w, kui::App& a) {
            (void)a.update(
                weak, [&](InputState& st, kui::Context<InputState>& cx) { st.step(false, w, cx); });
        });
    float radius = Theme::global(app).radius;
    // A zero basis with grow makes the width a share of the free space, independent of the
    // content.
    row.flex_grow(1)
        .flex_shrink(1)
        .flex_basis(kui::Length(kui::relative(0)))
        .h(kui::px(h))
        .gap(kui::px(0))
        .rounded(kui::px(radius))
        .overflow_hidden();
    kui::Pixels border = kui::rems(design::design_geometry("border")).to_pixels(window.rem_size());
    if (chrome) {
        row.bg(base.background)
            .text_color(base.foreground)
            .border(kui::px(border))
            .border_color(current.border);
        // Hover styling goes to the normal look only, so it cannot compete with the disabled,
        // error or focus border.
        if (look == FieldLook::normal)
            row = field_hover(std::move(row));
    }
    // Applied after the defaults so that the owner's style overrides them.
    row.refine_style(style);
    // Set again after the owner's style, so custom colors do not hide that the field is disabled.
    // Without chrome the owner's colors stand.
    if (chrome && disabled)
        row.bg(base.background).text_color(base.foreground).border_color(current.border);

    row.child(step_button("minus", IconName::path(IconName::minus), false, h, disabled, state,
                          window, app));
    const design::TypeSpec& number = design::design_type_spec(design::TypeRole::Number);
    // The input takes the width left between the buttons, and the zero minimum lets it shrink
    // below its content in a narrow row.
    Input input =
        Input(state)
            .style(kui::StyleRefinement()
                       .font_family(number.font_family)
                       .font_weight(static_cast<int>(number.weight))
                       .text_size(kui::rems(number.size_px / design::design_px_per_rem))
                       .line_height(kui::rems(number.line_height_px / design::design_px_per_rem))
                       .flex_1())
            .text_align(1)
            .gap(kui::px(0))
            .min_w(kui::px(0))
            .height(kui::Length(kui::relative(1)))
            .size(size)
            .disabled(disabled)
            .appearance(false)
            .bordered(false)
            .focus_bordered(false)
            .prefix(std::move(prefix))
            .suffix(std::move(suffix));
    row.child(std::move(input));
    row.child(step_button("plus", IconName::path(IconName::figma_plus), true, h, disabled, state,
                          window, app));
    return row;
}

}  // namespace orsolt::ui
