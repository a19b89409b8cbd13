// The tooltip box: text that wraps within the kit's maximum width, and the action's key label,
// which keeps its full width.

#include "orsolt-ui/tooltip/tooltip.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/kbd/kbd.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// The box's distance from its anchor and from the window's edges.
constexpr float tooltip_margin_rems = 8.f / 14;

}  // namespace

// The builder is held through a shared pointer to const, so copies of the tooltip share one
// builder. render prefers it to text_.
Tooltip Tooltip::element(TooltipContentBuilder builder) {
    Tooltip t;
    t.builder_ = std::make_shared<const TooltipContentBuilder>(std::move(builder));
    return t;
}

// Consumes the tooltip and returns it by value, so the caller must go on with the result. The name
// is only stored here; render looks up its key binding.
Tooltip Tooltip::action(std::string action_name, std::optional<std::string> key_context) && {
    action_ = std::move(action_name);
    key_context_ = std::move(key_context);
    return std::move(*this);
}

Tooltip Tooltip::style(kui::StyleRefinement refinement) && {
    style_ = std::move(refinement);
    return std::move(*this);
}

// Moves the tooltip into a new entity, which leaves the original spent.
kui::AnyView Tooltip::build(kui::Window&, kui::App& app) && {
    return kui::to_any_view(app.new_entity_with(std::move(*this)));
}

kui::AnyView Tooltip::text(kui::SharedString text, kui::Window& window, kui::App& app) {
    return Tooltip(std::move(text)).build(window, app);
}

// Looks the key binding up at each render, so a changed binding shows the next time the tooltip
// renders. An action without a binding gives a box with no key label.
kui::AnyElement Tooltip::render(kui::Window& window, kui::Context<Tooltip>& cx) {
    kui::App& app = cx.app();
    std::optional<Kbd> binding;
    if (action_)
        binding = Kbd::binding_for_action(*action_, key_context_, window, app);
    // Without a Theme global, 14 px stands in as the font size for the shadow.
    const float font_size = app.try_global<Theme>() ? Theme::global(app).font_size : 14.f;
    kui::Div box = design::apply_type_spec(kui::div(), design::TypeRole::T2);
    // place_tooltip puts the tooltip flush against its anchor, so the gap between them comes from
    // this margin. The caller's style_ is applied last and so overrides the values set before it.
    box.flex()
        .flex_row()
        .items_center()
        .justify_between()
        .m(kui::rems(tooltip_margin_rems))
        .max_w(kui::rems(design::design_geometry("tooltip_max_width")))
        .bg(design::design_color("app"))
        .text_color(design::design_color("foreground"))
        .border(kui::rems(1.f / 14))
        .border_color(design::design_color("border"))
        .shadow(design::design_floating_shadow(font_size))
        .rounded(kui::rems(design::design_geometry("radius")))
        .p(kui::rems(design::design_geometry("tooltip_padding")))
        .gap(kui::rems(design::design_geometry("action_gap")))
        .refine_style(style_);
    auto content = kui::div();
    // A flex item does not normally shrink below its content's minimum width; zero lets long text
    // give way and wrap inside the maximum width.
    content.min_w(kui::px(0));
    if (builder_)
        content.child((*builder_)(window, app));
    else
        content.child(kui::text(text_));
    box.child(std::move(content));
    if (binding) {
        kui::Div keys = design::apply_type_spec(kui::div(), design::TypeRole::L2);
        // Refusing to shrink leaves the text to give up the width when both do not fit.
        keys.flex_shrink(0)
            .text_color(design::design_color("muted"))
            .child(std::move(*binding).render(window, app));
        box.child(std::move(keys));
    }
    return kui::into_any(kui::div().child(std::move(box)));
}

// Does the same as Tooltip::text for callers that have no window at hand.
kui::AnyView tooltip_view(kui::SharedString text, kui::App& app) {
    return kui::to_any_view(app.new_entity_with(Tooltip(std::move(text))));
}

}  // namespace orsolt::ui
