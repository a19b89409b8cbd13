// Attaching a tooltip to an element: a child that records the element's bounds, the hover
// listener that asks the overlay, and the press that hides the tooltip.

#include "orsolt-ui/tooltip/tooltip_trigger.hpp"

#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/tooltip/tooltip.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// Runs `step` on the window's tooltip overlay, when the window has the kit's root.
template <class Step>
void with_overlay(kui::Window& window, kui::App& app, Step step) {
    // In a window without the kit's root there is no overlay, and the step is skipped.
    if (auto overlay = Root::tooltip_overlay(window, app))
        app.update(*overlay,
                   [&](TooltipOverlay& o, kui::Context<TooltipOverlay>& cx) { step(o, cx); });
}

}  // namespace

// A builder wins over text. With neither, the element comes back unchanged, without listeners.
kui::Div attach_tooltip(kui::Div element, const TooltipSpec& spec) {
    if (spec.builder)
        return tooltip_with_builder(std::move(element), spec.builder);
    if (!spec.text)
        return element;
    // Text, action and context are copied, because the builder runs later, when spec may be gone.
    auto builder = std::make_shared<const TooltipViewBuilder>(
        [text = *spec.text, action = spec.action, context = spec.key_context](kui::Window& w,
                                                                              kui::App& app) {
            Tooltip tooltip(text);
            if (action)
                tooltip = std::move(tooltip).action(*action, context);
            return std::move(tooltip).build(w, app);
        });
    return tooltip_with_builder(std::move(element), std::move(builder));
}

// The canvas and the hover listener share one Bounds: the canvas writes the element's latest place
// into it, and the listener reads it when the pointer enters.
kui::Div tooltip_with_builder(kui::Div element, std::shared_ptr<const TooltipViewBuilder> builder) {
    auto anchor = std::make_shared<kui::Bounds>();
    auto measure = kui::canvas([anchor](kui::Bounds b, kui::Window&, kui::App&) { *anchor = b; },
                               [](kui::Bounds, kui::Window&, kui::App&) {});
    // Absolute and full size, so it measures the whole element without taking room in its layout.
    measure.absolute().top(kui::px(0)).left(kui::px(0)).size_full();
    element.child(std::move(measure));
    // A press also drops a tooltip still waiting for its delay.
    element.on_mouse_down(
        kui::MouseButton::left, [](const kui::MouseDownEvent&, kui::Window& w, kui::App& app) {
            with_overlay(w, app, [](TooltipOverlay& o, auto& cx) { o.hide_now(cx); });
        });
    // The anchor is copied into the request, so a tooltip keeps the place recorded when the hover
    // began.
    element.on_hover([anchor, builder](bool hovered, kui::Window& w, kui::App& app) {
        with_overlay(w, app, [&](TooltipOverlay& o, auto& cx) {
            if (hovered)
                o.show(TooltipRequest{.builder = builder, .anchor = *anchor}, cx);
            else
                o.hide(cx);
        });
    });
    return element;
}

}  // namespace orsolt::ui
