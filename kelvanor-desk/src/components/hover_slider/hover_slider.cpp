#include "kelvanor-desk/components/hover_slider/hover_slider.hpp"

#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// The panel's lower part lies over the trigger, so the pointer never leaves both on its way up.
constexpr float overlap_px = 32;
constexpr float gap_above_px = 8;
constexpr float panel_radius_px = 8;
constexpr float panel_padding_y_px = 12;
constexpr float panel_padding_x_px = 4;

// Sizes are design pixels, so the control grows with the text size setting.
using settings_form::design_px;

struct HoverFlag {
    bool hovered = false;
};

std::shared_ptr<HoverFlag> hover_flag(const std::string& base, const char* part,
                                      kui::Window& window) {
    return window.element_state<std::shared_ptr<HoverFlag>>(
        kui::ElementId(kui::SharedString(base + "-" + part)),
        [] { return std::make_shared<HoverFlag>(); });
}

kui::HoverHandler follow(std::shared_ptr<HoverFlag> flag) {
    return [flag = std::move(flag)](bool hovered, kui::Window&, kui::App& app) {
        if (flag->hovered == hovered)
            return;
        flag->hovered = hovered;
        app.refresh_windows();
    };
}

kui::AnyElement overlay(const kui::Entity<kit::SliderState>& slider,
                        std::shared_ptr<HoverFlag> panel_hovered, kui::Window& window,
                        kui::App& app) {
    auto panel = kui::div();
    panel.bg(design::design_color("app"))
        .border(design_px(1))
        .border_color(design::design_color("border"))
        .rounded(design_px(panel_radius_px))
        .shadow(design::design_floating_shadow(window.rem_size()))
        .py(design_px(panel_padding_y_px))
        .px(design_px(panel_padding_x_px))
        .flex()
        .flex_col()
        .items_center()
        .child(kit::Slider(slider).vertical().render(window, app));
    // Only tracks the pointer over the whole overlay. The overlay appears under a pointer that
    // rests on the trigger's lower part, where no enter is ever reported for it: a move over it
    // counts as entering.
    auto hover_area = kui::div();
    hover_area.absolute()
        .inset(kui::px(0))
        .w_full()
        .h_full()
        .on_mouse_move(
            [flag = panel_hovered](const kui::MouseMoveEvent&, kui::Window&, kui::App& app) {
                if (flag->hovered)
                    return;
                flag->hovered = true;
                app.refresh_windows();
            })
        .on_hover(follow(std::move(panel_hovered)));
    auto layer = kui::div();
    layer.absolute()
        .left(kui::px(0))
        .right(kui::px(0))
        .bottom(kui::px(0))
        .pt(design_px(gap_above_px))
        .pb(design_px(overlap_px))
        .child(std::move(panel))
        .child(std::move(hover_area));
    return kui::into_any(std::move(layer));
}

}  // namespace

kui::AnyElement HoverSlider::render(kui::Window& window, kui::App& app) && {
    const std::string base = id.value_or(hover_slider_default_id);
    auto trigger_hovered = hover_flag(base, "trigger", window);
    auto panel_hovered = hover_flag(base, "overlay", window);
    const bool shown = trigger_hovered->hovered || panel_hovered->hovered;
    if (visibility)
        *visibility = shown;
    auto container = kui::div();
    container.id(kui::ElementId(kui::SharedString(base + "-hover")))
        .relative_position()
        .on_hover(follow(trigger_hovered))
        .child(std::move(trigger));
    if (shown)
        container.child(overlay(slider, std::move(panel_hovered), window, app));
    return kui::into_any(std::move(container));
}

}  // namespace kelvanor::desk
