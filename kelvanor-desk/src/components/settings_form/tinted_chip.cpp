/*
 * Builds a rounded, bordered chip whose border has the given colour in full and whose fill is the
 * panel colour with a slight trace of it.
 */
#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"

#include "orsolt-ui/design/token_sets.hpp"

namespace kelvanor::desk::settings_form {
namespace {

constexpr float panel_opacity = 0.95F;
constexpr float tint_opacity = 0.5F;
constexpr float chip_opacity = 0.95F;

float design_px(float px) {
    return px / 14.0F;
}

}  // namespace

kui::Hsla tinted_chip_background(kui::Hsla colour, kui::Hsla panel) {
    const kui::Rgba bottom = kui::to_rgba(colour.with_alpha(tint_opacity));
    const kui::Rgba top = kui::to_rgba(panel.with_alpha(panel_opacity));
    // Blends one channel by the panel's opacity of 0.95: a panel value of 0.6 over a colour value
    // of 0.2 gives 0.2 + 0.4 * 0.95 = 0.58.
    auto mix = [&](float t, float b) { return b + (t - b) * top.a; };
    return kui::to_hsla(
        {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), chip_opacity});
}

kui::Div tinted_chip(kui::Hsla colour) {
    auto chip = kui::div();
    chip.border_1()
        .border_color(colour)
        .bg(tinted_chip_background(colour, orsolt::ui::design::visualization_tokens().panel))
        .rounded(kui::rems(design_px(8)))
        .px(kui::rems(design_px(6)))
        .py(kui::rems(design_px(2)));
    return chip;
}

}  // namespace kelvanor::desk::settings_form
