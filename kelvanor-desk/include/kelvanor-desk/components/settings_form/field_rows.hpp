#pragma once
// The pieces every settings surface is composed of: the labelled field row with its label
// column and support text, the control slots that give controls one width, the stacked field (a
// label above a block of its own), the settings page column, a truncating value text, the text a
// settings input shows for an optional number, and a text input whose edits reach a handler.
//
// Sizes are design pixels handed to the layout as rems of the design root size 14, so a form
// scales with the user's root size.

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/shared_string.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui {
class InputState;
struct InputEvent;
}  // namespace orsolt::ui

namespace kelvanor::desk::settings_form {

// A design pixel length as the layout's rems.
kui::AbsoluteLength design_px(float px);

// Side padding of a row: the plain 16, indented 32; in a flush section 0 (indented 16 and 0).
struct RowPadding {
    float left_px = 16;
    float right_px = 16;
};
RowPadding row_padding(bool indented, bool flush);

// The label (wrapping) with the support text below it, never narrower than 140.
kui::Div label_column(kui::SharedString label, std::optional<kui::SharedString> support);
kui::AnyElement field_support_text(kui::SharedString text);
inline kui::AnyElement field_support_text(std::string_view text) {
    return field_support_text(kui::SharedString(std::string(text)));
}

// A row that wraps its control below the label when the width runs out; the control stays at
// the right edge either way.
kui::Div field_row(kui::SharedString label, std::optional<kui::SharedString> support,
                   kui::AnyElement control, RowPadding padding = {});

// A box 200 wide holding one control.
kui::AnyElement control_slot(kui::AnyElement control);
template <class C>
kui::AnyElement control_slot(C&& control) {
    return control_slot(kui::into_any(std::forward<C>(control)));
}

// A box of a fixed width in pixels (not rems), never wider than its parent, holding one control.
kui::AnyElement fixed_control_slot(float width_px, kui::AnyElement control);
template <class C>
kui::AnyElement fixed_control_slot(float width_px, C&& control) {
    return fixed_control_slot(width_px, kui::into_any(std::forward<C>(control)));
}

// A slider in the form's box of one slider width, for a row that may show its value after it.
kui::AnyElement slider_container(kui::AnyElement slider);

// One line of text cut with an ellipsis when it does not fit.
kui::AnyElement value_text(kui::SharedString text);

// A label (and the optional trailing header action) above a body of its own.
kui::Div stacked_field(kui::SharedString label, std::optional<kui::SharedString> support,
                       std::optional<kui::AnyElement> trailing, kui::AnyElement body,
                       RowPadding padding = {});

// The column a settings page's sections stand in: at most 820 wide, 24 of padding and gap.
kui::Div settings_page(std::vector<kui::AnyElement> sections);

// The text an input shows for an optional number: empty when absent or not finite, at most six
// decimals without trailing zeros, and "0" for anything that rounds to zero.
std::string optional_number_text(double value, bool absent);

using TextInputHandler = std::function<void(const kui::Entity<orsolt::ui::InputState>& input,
                                            const orsolt::ui::InputEvent& event, kui::App& app)>;
// An input holding `initial_text` whose events reach `handler` for as long as the input lives.
kui::Entity<orsolt::ui::InputState> subscribed_text_input(std::string initial_text,
                                                          kui::Window& window, kui::App& app,
                                                          TextInputHandler handler);

}  // namespace kelvanor::desk::settings_form
