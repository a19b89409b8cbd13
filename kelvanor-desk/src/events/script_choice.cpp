/*
 * Draws a script choice as two stacked lines of text, the label above the script name. Both start
 * from the same single-line style and then take their own type role; the name also gets the
 * theme's support colour.
 */
#include "kelvanor-desk/events/script_choice.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/label/label.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

// Given in rems, so the gap follows the root font size: 14 px there gives 2 px here.
constexpr float row_gap_rems = 1.0f / 7.0f;

// Text too wide for its box ends in an ellipsis instead of wrapping.
kui::StyleRefinement one_line() {
    kui::StyleRefinement style;
    style.whitespace_nowrap().overflow_hidden().text_ellipsis();
    return style;
}

}  // namespace

kui::AnyElement ScriptChoice::render(kui::Window& window, kui::App& app) const {
    namespace design = orsolt::ui::design;
    kui::StyleRefinement title = one_line();
    title = design::apply_type_spec(std::move(title), design::TypeRole::T1);
    kui::StyleRefinement name = one_line();
    name = design::apply_type_spec(std::move(name), design::TypeRole::T2);
    name.text_color(orsolt::ui::theme_support(orsolt::ui::Theme::global(app)));
    return kui::into_any(
        kui::div()
            .flex()
            .flex_col()
            .gap(kui::rems(row_gap_rems))
            .child(orsolt::ui::Label(label).style(std::move(title)).render(window, app))
            .child(orsolt::ui::Label(script_name).style(std::move(name)).render(window, app)));
}

}  // namespace kelvanor::desk
