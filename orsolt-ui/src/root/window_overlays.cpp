#include "orsolt-ui/root/window_overlays.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

void TooltipOverlay::show(kui::AnyView content, kui::Context<TooltipOverlay>& cx) {
    content_ = std::move(content);
    cx.notify();
}

void TooltipOverlay::hide(kui::Context<TooltipOverlay>& cx) {
    content_.reset();
    cx.notify();
}

kui::AnyElement TooltipOverlay::render(kui::Window&, kui::Context<TooltipOverlay>&) {
    auto layer = kui::div();
    layer.absolute().top(kui::px(0)).left(kui::px(0));
    if (content_)
        layer.child(*content_);
    return kui::into_any(std::move(layer));
}

void FallbackMenuOverlay::show(kui::AnyView menu, kui::Context<FallbackMenuOverlay>& cx) {
    menu_ = std::move(menu);
    cx.notify();
}

void FallbackMenuOverlay::hide(kui::Context<FallbackMenuOverlay>& cx) {
    menu_.reset();
    cx.notify();
}

kui::AnyElement FallbackMenuOverlay::render(kui::Window&, kui::Context<FallbackMenuOverlay>&) {
    auto layer = kui::div();
    layer.absolute().top(kui::px(0)).left(kui::px(0));
    if (menu_)
        layer.child(*menu_);
    return kui::into_any(std::move(layer));
}

kui::AnyElement Tooltip::render(kui::Window&, kui::Context<Tooltip>&) {
    return kui::into_any(kui::div()
                             .px(kui::rems(8.f / 14))
                             .py(kui::rems(4.f / 14))
                             .bg(design::design_color("floating"))
                             .border_1()
                             .border_color(design::design_color("border"))
                             .rounded(kui::rems(design::design_geometry("radius")))
                             .text_color(design::design_color("foreground"))
                             .child(kui::text(text_)));
}

kui::AnyView tooltip_view(kui::SharedString text, kui::App& app) {
    return kui::to_any_view(app.new_entity_with(Tooltip(std::move(text))));
}

}  // namespace orsolt::ui
