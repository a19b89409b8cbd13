#pragma once
// Lookups that views make while they render: one token at a time, by name, from the token set of
// the active colour-vision mode. A name the document does not define is a bug in the view and
// stops the program; no lookup falls back to a default.

#include "orsolt-ui/design/design_tokens.hpp"

#include "ui-framework/color.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/style.hpp"

#include <chrono>
#include <string_view>
#include <vector>

namespace kui {
class App;
}  // namespace kui

namespace orsolt::ui::design {

// The text roles, each naming its entry of the typography map.
enum class TypeRole {
    H1,
    H2,
    L1,
    L2,
    L3,
    T1,
    T2,
    Caption,
    Number,
    Axis,
    LargeNumber,
    TableText,
    TableNumber,
    TableTag,
    Code,
};
std::string_view type_role_key(TypeRole role);

struct ControlColors {
    kui::Hsla background;
    kui::Hsla foreground;
    kui::Hsla border;
    friend bool operator==(const ControlColors&, const ControlColors&) = default;
};

// The kit button's looks: a custom look with its own colours, then the plain looks, each drawn
// with one control kind of the tokens.
enum class ButtonKind {
    custom,
    active_tool,
    selected_tool,
    insertion,
    tertiary,
    icon,
    primary,
    secondary,
    destructive,
    primary_alt,
    success,
    warning,
    transparent_icon,
    tertiary_styled,
    transparent_icon_alt,
    input,
};

struct CustomButtonColors {
    kui::Hsla background;
    kui::Hsla foreground;
    kui::Hsla hover_background;
    kui::Hsla pressed_background;
};

struct ButtonVariant {
    ButtonKind kind = ButtonKind::primary;
    CustomButtonColors custom{};  // read only for ButtonKind::custom
};

enum class ButtonState { normal = 0, hover = 1, pressed = 2 };

struct ButtonColors {
    kui::Hsla background;  // drawn as a solid fill
    kui::Hsla border;
    kui::Hsla foreground;
    bool style_flag = false;
    bool second_flag = false;
    friend bool operator==(const ButtonColors&, const ButtonColors&) = default;
};

// Converts document pixels to the kit's rems (the design's root size is 14 pixels).
inline constexpr float design_px_per_rem = 14.f;

kui::Hsla design_color(std::string_view name);
float design_geometry(std::string_view name);  // in rems
// A motion time ("switch_ms"); a name the token set lacks stops the program.
std::chrono::milliseconds design_motion(std::string_view name);
const TypeSpec& design_type_spec(TypeRole role);
ControlColors design_control_colors(std::string_view kind, std::string_view state);
ButtonColors button_colors(const ButtonVariant& variant, ButtonState state, bool outline);
// The shadow under floating surfaces, in pixels for a theme font size of `font_size_px`.
std::vector<kui::BoxShadow> design_floating_shadow(float font_size_px);
// Whether the desktop asks for less motion; asked again at every call.
bool design_reduced_motion(const kui::App& app);

// Sets font family, weight, size and line height of an element's text style from `role`.
template <typename Element>
Element&& apply_type_spec(Element&& element, TypeRole role) {
    const TypeSpec& spec = design_type_spec(role);
    return std::forward<Element>(element)
        .font_family(spec.font_family)
        .font_weight(static_cast<int>(spec.weight))
        .text_size(kui::rems(spec.size_px / design_px_per_rem))
        .line_height(kui::rems(spec.line_height_px / design_px_per_rem));
}

}  // namespace orsolt::ui::design
