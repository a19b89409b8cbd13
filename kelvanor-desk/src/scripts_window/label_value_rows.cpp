/*
 * Turns label and value pairs into one full-width row each, in the order given, with the label at
 * the left edge and the value at the right. Both sides come from the same text box helper, and
 * only the label takes the caller's colour.
 */
#include "kelvanor-desk/scripts_window/label_value_rows.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// 12 px at the default font size; the gap grows and shrinks with the font-size setting.
constexpr float row_gap_rems = 12.F / 14;

kui::Div text_box(std::string text, design::TypeRole role) {
    // The accessible name takes a copy of the text here, because the last statement moves the
    // string into the visible element.
    auto box = kui::div().role(kui::AccessRole::label).aria_label(kui::SharedString(text));
    design::apply_type_spec(std::move(box), role);
    return std::move(box).child(kui::text(kui::SharedString(std::move(text))));
}

}  // namespace

std::vector<kui::AnyElement> render_label_value_rows(const std::vector<LabelValuePair>& pairs,
                                                     const kui::Hsla& label_color) {
    std::vector<kui::AnyElement> rows;
    rows.reserve(pairs.size());
    for (const auto& [label, value] : pairs) {
        rows.push_back(kui::into_any(
            kui::div()
                .flex()
                .flex_row()
                .items_center()
                .w(kui::relative(1))
                .justify_between()
                .gap(kui::rems(row_gap_rems))
                .child(text_box(std::string(label), design::TypeRole::T2).text_color(label_color))
                .child(text_box(value, design::TypeRole::Number))));
    }
    return rows;
}

}  // namespace kelvanor::desk
