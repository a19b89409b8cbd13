/*
 * Provides the layout pieces of a settings page: label and control rows, stacked fields,
 * fixed-width slots and the page column that holds the sections. Sizes are mostly given in design
 * pixels and converted to rem. It also formats numbers for text inputs and creates inputs with a
 * change subscription attached. The builders keep no state; each moves its arguments into a new
 * element.
 */
#include "kelvanor-desk/components/settings_form/field_rows.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_state.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <fmt/format.h>
#include <cmath>
#include <limits>

namespace kelvanor::desk::settings_form {

namespace design = orsolt::ui::design;
using design::TypeRole;

namespace {

constexpr float row_min_height_px = 36;
constexpr float row_padding_y_px = 8;
constexpr float row_column_gap_px = 16;
constexpr float row_row_gap_px = 8;
constexpr float label_min_width_px = 140;
constexpr float label_gap_px = 2;
constexpr float control_slot_width_px = 200;
// Leaves room for a value such as "16 px" after the slider within one control slot.
constexpr float slider_container_width_px = 80;
constexpr float stacked_padding_px = 16;
constexpr float stacked_gap_px = 12;
constexpr float stacked_header_gap_px = 16;
constexpr float page_max_width_px = 820;
constexpr float page_padding_px = 24;
constexpr float page_gap_px = 24;
// Six decimals is finer than any setting a user types; what is below reads as zero.
constexpr int shown_decimals = 6;

kui::Div typed_text(kui::SharedString text, TypeRole role, std::string_view color) {
    auto element = kui::div();
    design::apply_type_spec(std::move(element), role).text_color(design::design_color(color));
    return std::move(element).child(kui::text(std::move(text)));
}

}  // namespace

kui::AbsoluteLength design_px(float px) {
    // A length in rem follows the root font size, so sizes built with this scale together, unlike
    // those given in kui::px.
    return kui::rems(px / design::design_px_per_rem);
}

// Indenting moves the left edge only. A flush row has no outer padding, so its indent is 16 from
// the edge, while an indented row that is not flush starts at 32 and keeps 16 on the right.
RowPadding row_padding(bool indented, bool flush) {
    if (flush)
        return indented ? RowPadding{.left_px = 16, .right_px = 0}
                        : RowPadding{.left_px = 0, .right_px = 0};
    return indented ? RowPadding{.left_px = 32, .right_px = 16} : RowPadding{};
}

kui::AnyElement field_support_text(kui::SharedString text) {
    return kui::into_any(typed_text(std::move(text), TypeRole::T2, "support").whitespace_normal());
}

kui::Div label_column(kui::SharedString label, std::optional<kui::SharedString> support) {
    auto column = kui::div();
    // Takes the free width of its row but keeps a minimum, so that a wide control cannot squeeze
    // the label to nothing.
    column.flex()
        .flex_col()
        .flex_1()
        .min_w(design_px(label_min_width_px))
        .gap(design_px(label_gap_px));
    column.child(typed_text(std::move(label), TypeRole::T1, "foreground").whitespace_normal());
    if (support)
        column.child(field_support_text(std::move(*support)));
    return column;
}

// Puts the label column on the left and the control on the right. The row may wrap: when the
// label's minimum width and the control do not fit side by side, the control moves to a line of
// its own, separated by the vertical gap.
kui::Div field_row(kui::SharedString label, std::optional<kui::SharedString> support,
                   kui::AnyElement control, RowPadding padding) {
    auto row = kui::div();
    row.flex()
        .flex_row()
        .flex_wrap()
        .items_center()
        .relative_position()
        .w_full()
        .min_h(design_px(row_min_height_px))
        .pt(design_px(row_padding_y_px))
        .pb(design_px(row_padding_y_px))
        .pl(design_px(padding.left_px))
        .pr(design_px(padding.right_px))
        .gap_x(design_px(row_column_gap_px))
        .gap_y(design_px(row_row_gap_px));
    row.child(label_column(std::move(label), std::move(support)));
    auto area = kui::div();
    // The control keeps its natural width, up to the full width of the row. The automatic left
    // margin holds it at the right edge, even after it has wrapped below the label.
    area.flex()
        .flex_row()
        .items_center()
        .flex_none()
        .max_w(kui::Length(kui::relative(1)))
        .ml(kui::auto_length())
        .justify_end();
    row.child(std::move(area).child(std::move(control)));
    return row;
}

// One shared width makes the controls of successive rows line up.
kui::AnyElement control_slot(kui::AnyElement control) {
    auto slot = kui::div();
    slot.flex().flex_none().w(design_px(control_slot_width_px));
    return kui::into_any(std::move(slot).child(std::move(control)));
}

kui::AnyElement fixed_control_slot(float width_px, kui::AnyElement control) {
    auto slot = kui::div();
    // This width is in plain pixels, so it does not scale with the root font size as control_slot
    // does; the maximum keeps it within its parent.
    slot.flex().flex_none().w(kui::px(width_px)).max_w(kui::relative(1));
    return kui::into_any(std::move(slot).child(std::move(control)));
}

kui::AnyElement slider_container(kui::AnyElement slider) {
    auto container = kui::div();
    container.flex().flex_none().items_center().w(design_px(slider_container_width_px));
    return kui::into_any(std::move(container).child(std::move(slider)));
}

kui::AnyElement value_text(kui::SharedString text) {
    // A flex item does not normally shrink below its content. The zero minimum width lets it, so
    // long text is cut with an ellipsis instead of widening the slot.
    return kui::into_any(typed_text(std::move(text), TypeRole::T1, "foreground")
                             .min_w(kui::px(0))
                             .overflow_hidden()
                             .whitespace_nowrap()
                             .text_ellipsis());
}

// For controls too wide for a slot: the body gets its own line under the label. The optional
// trailing element shares the label's line and is pushed to the right, because the label column
// takes the free width.
kui::Div stacked_field(kui::SharedString label, std::optional<kui::SharedString> support,
                       std::optional<kui::AnyElement> trailing, kui::AnyElement body,
                       RowPadding padding) {
    auto header = kui::div();
    header.flex().flex_row().items_start().w_full().gap(design_px(stacked_header_gap_px));
    header.child(label_column(std::move(label), std::move(support)));
    if (trailing)
        header.child(std::move(*trailing));
    auto field = kui::div();
    field.flex()
        .flex_col()
        .relative_position()
        .w_full()
        .py(design_px(stacked_padding_px))
        .pl(design_px(padding.left_px))
        .pr(design_px(padding.right_px))
        .gap(design_px(stacked_gap_px));
    return std::move(field).child(std::move(header)).child(std::move(body));
}

kui::Div settings_page(std::vector<kui::AnyElement> sections) {
    auto page = kui::div();
    page.flex()
        .flex_col()
        .flex_none()
        .w_full()
        .max_w(design_px(page_max_width_px))
        .p(design_px(page_padding_px))
        .gap(design_px(page_gap_px));
    return std::move(page).children(std::move(sections));
}

// Gives the text to show for a number, or an empty string when it is absent, NaN or infinite.
// Values are rounded to the shown decimals, so 0.1234567 becomes "0.123457" and the text may not
// read back as exactly the same number.
std::string optional_number_text(double value, bool absent) {
    // Written as a negated comparison because every ordered comparison with NaN is false; NaN thus
    // ends up here together with both infinities.
    if (absent || !(std::fabs(value) <= std::numeric_limits<double>::max()))
        return {};
    std::string text = fmt::format("{:.{}f}", value, shown_decimals);
    // The fixed format always has a decimal point, which stops this loop before the whole part:
    // "100.000000" becomes "100." and then "100", while "0.250000" becomes "0.25".
    while (text.ends_with('0'))
        text.pop_back();
    while (text.ends_with('.'))
        text.pop_back();
    // A tiny negative such as -0.0000001 is formatted as "-0.000000" and trimmed to "-0".
    if (text == "-0")
        return "0";
    return text;
}

kui::Entity<orsolt::ui::InputState> subscribed_text_input(std::string initial_text,
                                                          kui::Window& window, kui::App& app,
                                                          TextInputHandler handler) {
    auto input =
        app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
            // The initial text is set while the input is being built, before the subscription
            // exists, so the handler is not called for it.
            return orsolt::ui::InputState::make(window, cx).default_value(std::move(initial_text));
        });
    // The subscription ends with the input: the panel keeps the input, not the subscription.
    app.subscribe<orsolt::ui::InputEvent>(input, std::move(handler)).detach();
    return input;
}

}  // namespace kelvanor::desk::settings_form
