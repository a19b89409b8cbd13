/*
 * Draws a titled section in one of two layouts: a header row with an optional action above a row
 * of children, or a centred caption above a column of children on a tinted strip. Rendering
 * consumes the section, because the title, the action and the children are moved into the
 * elements.
 */
#include "kelvanor-desk/components/panel_section.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace {

namespace design = orsolt::ui::design;
namespace theme_entry = orsolt::ui::theme_entry;

// The sizes are design pixels divided by 14, so they follow the rem: 8.f / 14 is 8 pixels at a 14
// px rem and 16 at a 28 px one.
constexpr float normal_gap_rems = 8.f / 14;
constexpr float compact_padding_y_rems = 18.f / 14;
constexpr float compact_gap_rems = 12.f / 14;
constexpr float compact_children_gap_rems = 4.f / 14;
constexpr float compact_rule_rems = 0.8f / 14;

kui::Div section_title(std::string title, design::TypeRole role, kui::App& app) {
    auto text = kui::div();
    design::apply_type_spec(std::move(text), role);
    text.text_color(orsolt::ui::Theme::global(app).colors.values[theme_entry::muted_text])
        .child(kui::text(kui::SharedString(std::move(title))));
    return text;
}

kui::AnyElement render_normal(PanelSection section, kui::App& app) {
    auto header = kui::div();
    // A flex item does not normally shrink below its content; the zero minimum lets a long title
    // give way in a narrow panel.
    header.flex().flex_row().items_center().min_w(kui::px(0)).gap(kui::rems(normal_gap_rems));
    header.child(section_title(std::move(section.title), design::TypeRole::L2, app));
    if (section.action)
        header.child(std::move(*section.action));
    auto content = kui::div();
    content.flex()
        .flex_row()
        .items_center()
        .w_full()
        .min_w(kui::px(0))
        .gap(kui::rems(design::design_geometry("action_gap")));
    // The children are moved out one by one in their stored order, which is the order they appear
    // in from left to right.
    for (auto& child : section.children)
        content.child(std::move(child));
    auto stack = kui::div();
    stack.flex()
        .flex_col()
        .w_full()
        .min_w(kui::px(0))
        .gap(kui::rems(normal_gap_rems))
        .child(std::move(header))
        .child(std::move(content));
    return kui::into_any(std::move(stack));
}

kui::AnyElement render_compact(PanelSection section, kui::App& app) {
    section.action.reset();  // no room beside a caption in the narrow strip
    auto children = kui::div();
    children.flex().flex_col().gap(kui::rems(compact_children_gap_rems));
    for (auto& child : section.children)
        children.child(std::move(child));
    const auto& colors = orsolt::ui::Theme::global(app).colors.values;
    auto stack = kui::div();
    // The rule is drawn as the top border alone, so stacked compact sections are parted by a
    // single line.
    stack.flex()
        .flex_col()
        .items_center()
        .w_full()
        .py(kui::rems(compact_padding_y_rems))
        .gap(kui::rems(compact_gap_rems))
        .border_t(kui::rems(compact_rule_rems))
        .border_color(colors[theme_entry::border])
        .bg(colors[theme_entry::hover])
        .child(section_title(std::move(section.title), design::TypeRole::Caption, app))
        .child(std::move(children));
    return kui::into_any(std::move(stack));
}

}  // namespace

// Callable on an rvalue only: both branches empty the section, so it can't be rendered twice.
kui::AnyElement PanelSection::render(bool compact, kui::App& app) && {
    return compact ? render_compact(std::move(*this), app) : render_normal(std::move(*this), app);
}

}  // namespace kelvanor::desk
