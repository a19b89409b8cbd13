/*
 * Answers lookups by name, role or button look from the token set of the active colour vision
 * mode. Colours go through design_color into the resolved table; geometry, motion, typography and
 * controls go through entry() into the maps of design_tokens(). Button colours build on both: a
 * control state holds colour names, which design_control_colors resolves one by one. A missing
 * name is fatal, so callers get no error value to check.
 */
#include "orsolt-ui/design/token_lookups.hpp"

#include "orsolt-ui/design/token_sets.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/fatal.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

namespace orsolt::ui::design {

namespace {

// Indexed by the value of TypeRole, so the order must match the enumerators. The texts are the
// keys of the typography map.
constexpr std::array<std::string_view, 15> role_keys = {
    "H1",     "H2",   "L1",          "L2",        "L3",          "T1",       "T2",   "Caption",
    "Number", "Axis", "LargeNumber", "TableText", "TableNumber", "TableTag", "Code",
};

// The control kind of each plain button look, in the order of ButtonKind after `custom`.
constexpr std::array<std::string_view, 15> button_control_kinds = {
    "active_tool", "selected_tool",    "insertion",   "tertiary",         "icon",
    "primary",     "secondary",        "destructive", "primary",          "success",
    "warning",     "transparent_icon", "tertiary",    "transparent_icon", "input",
};

// The result refers into the map. For the token sets it stays valid after a mode change, because
// each mode's set is built once and kept.
template <typename Map>
const typename Map::mapped_type& entry(const Map& map, std::string_view key) {
    auto it = map.find(std::string(key));
    if (it == map.end())
        kui::fatal("no entry found for key");
    return it->second;
}

std::string_view state_name(ButtonState state, std::string_view kind) {
    switch (state) {
        case ButtonState::normal:
            return "normal";
        case ButtonState::hover:
            return "hover";
        case ButtonState::pressed:
            break;
    }
    // An input has no pressed look: pressing it is focusing it.
    return kind == "input" ? "focus" : "pressed";
}

ButtonColors custom_button_colors(const CustomButtonColors& c, ButtonState state, bool outline) {
    ButtonColors out;
    out.foreground = c.foreground;
    // An outlined custom button ignores the state: it looks the same at rest, hovered and pressed,
    // with its background colour drawn as the border.
    if (outline) {
        out.background = design_color("transparent");
        out.border = c.background;
        return out;
    }
    out.border = design_color("transparent");
    out.background = state == ButtonState::hover     ? c.hover_background
                     : state == ButtonState::pressed ? c.pressed_background
                                                     : c.background;
    return out;
}

}  // namespace

std::string_view type_role_key(TypeRole role) {
    return role_keys[static_cast<std::size_t>(role)];
}

kui::Hsla design_color(std::string_view name) {
    // Answered before the table search, so control states can use this name like a token.
    if (name == "transparent")
        return kui::Hsla{0, 0, 0, 0};
    auto it = std::find(color_names.begin(), color_names.end(), name);
    if (it == color_names.end())
        kui::fatal("Unknown Orsolt color token: " + std::string(name));
    // color_names and the resolved table share one order, so the position of the name is the index
    // of its colour.
    return resolved_design_colors()[static_cast<std::size_t>(it - color_names.begin())];
}

float design_geometry(std::string_view name) {
    // The token is in design pixels and the result in rems, so callers multiply by a font size to
    // get pixels.
    return entry(design_tokens().geometry, name) / design_px_per_rem;
}

std::chrono::milliseconds design_motion(std::string_view name) {
    return std::chrono::milliseconds(entry(design_tokens().motion, name));
}

const TypeSpec& design_type_spec(TypeRole role) {
    return entry(design_tokens().typography, type_role_key(role));
}

ControlColors design_control_colors(std::string_view kind, std::string_view state) {
    const ControlState& c = entry(entry(design_tokens().controls, kind), state);
    return {design_color(c.background), design_color(c.foreground), design_color(c.border)};
}

ButtonColors button_colors(const ButtonVariant& variant, ButtonState state, bool outline) {
    if (variant.kind == ButtonKind::custom)
        return custom_button_colors(variant.custom, state, outline);
    // The table leaves out custom, which has value 0 and is handled above, hence the minus one:
    // kind 1 reads slot 0, "active_tool".
    std::string_view kind = button_control_kinds[static_cast<std::size_t>(variant.kind) - 1];
    ControlColors c = design_control_colors(kind, state_name(state, kind));
    ButtonColors out;
    if (outline) {
        out.background = design_color("transparent");
        out.border = design_color("border");
        // An outline drops the state's background and border but keeps its foreground, except for
        // a destructive button, which stays in the danger colour in each state.
        out.foreground =
            variant.kind == ButtonKind::destructive ? design_color("danger") : c.foreground;
    } else {
        out.background = c.background;
        out.border = c.border;
        out.foreground = c.foreground;
    }
    out.style_flag = variant.kind == ButtonKind::tertiary_styled;
    return out;
}

std::vector<kui::BoxShadow> design_floating_shadow(float font_size_px) {
    kui::Hsla color = design_color("app");
    // The token scales the alpha the colour already has, so an alpha of 0.5 with a token of 0.4
    // gives 0.2. The clamp keeps a token above 1 from pushing alpha out of range.
    color.a = std::clamp(color.a * entry(design_tokens().opacity, "floating_shadow"), 0.f, 1.f);
    kui::BoxShadow shadow;
    shadow.color = color;
    shadow.offset = {design_geometry("shadow_x") * font_size_px,
                     design_geometry("shadow_y") * font_size_px};
    shadow.blur_radius = design_geometry("shadow_blur") * font_size_px;
    shadow.spread_radius = 0;
    return {shadow};
}

bool design_reduced_motion(const kui::App& app) {
    return app.prefers_reduced_motion();
}

}  // namespace orsolt::ui::design
