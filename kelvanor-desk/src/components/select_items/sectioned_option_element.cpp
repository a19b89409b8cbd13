/*
 * Builds a select option with a title line and, when there is a detail, a smaller-role muted line
 * below it. Both stay on one line and end in an ellipsis when the space is too narrow.
 */
#include "kelvanor-desk/components/select_items/sectioned_option_element.hpp"

#include <fmt/format.h>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/label/label.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

constexpr float line_gap_rems = 2.0f / 14.0f;

// The three settings work together: without the ban on wrapping the text would flow onto a second
// line, and without hidden overflow there would be no cut to mark with an ellipsis.
kui::StyleRefinement one_line(orsolt::ui::design::TypeRole role) {
    kui::StyleRefinement style;
    style.whitespace_nowrap().overflow_hidden().text_ellipsis();
    return orsolt::ui::design::apply_type_spec(std::move(style), role);
}

}  // namespace

kui::AnyElement sectioned_option_element(std::string_view kind, const std::string& label,
                                         const std::optional<std::string>& detail,
                                         kui::Window& window, kui::App& app) {
    namespace design = orsolt::ui::design;
    auto column = kui::div();
    // Kind and label make up the id, as in "unit-option-kg", so options of one kind need different
    // labels to be told apart.
    column.id(kui::ElementId(kui::SharedString(fmt::format("{}-option-{}", kind, label))))
        .flex()
        .flex_col()
        .min_w(kui::Length(kui::px(0)))
        .gap(kui::rems(line_gap_rems))
        .child(orsolt::ui::Label(label).style(one_line(design::TypeRole::T1)).render(window, app));
    if (detail) {
        kui::StyleRefinement style = one_line(design::TypeRole::T2);
        style.text_color(orsolt::ui::theme_muted_text(orsolt::ui::Theme::global(app)));
        column.child(orsolt::ui::Label(*detail).style(std::move(style)).render(window, app));
    }
    return kui::into_any(std::move(column));
}

}  // namespace kelvanor::desk
