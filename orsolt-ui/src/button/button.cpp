// The kit's button: its builder steps, and the element it draws (shape by size and corners,
// colours by variant and state, icon, label and children, listeners and accessibility facts).

#include "orsolt-ui/button/button.hpp"

#include "orsolt-ui/input/field_action.hpp"
#include "orsolt-ui/looks/focus_ring.hpp"
#include "orsolt-ui/root/window_overlays.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <cmath>

namespace orsolt::ui {

namespace {

// A compact button's padding on each side of its label.
constexpr float compact_padding_rems = 8.f / 14.f;
// The gap of a field-like button's row.
constexpr float field_gap_rems = 4.f / 14.f;
constexpr IconName::Value chevron_icon_path = IconName::figma_chevron_down;
// A loading button's colours are its normal ones, a little see-through.
constexpr float loading_alpha = 0.8f;
// Tiles are compared with the token sizes in rems, which are not always exact binary fractions.
constexpr float same_size_rems = 1e-4f;

bool is_link(const design::ButtonVariant& v) {
    return v.kind == design::ButtonKind::tertiary_styled;
}

// A link and a bare icon are as large as their content and the caller's style make them.
bool sizes_itself(const design::ButtonVariant& v) {
    return is_link(v) || v.kind == design::ButtonKind::transparent_icon_alt;
}

// The square an icon-only button fills, in rems.
float tile_rems(SizeStep size) {
    switch (size.kind) {
        case SizeStep::Kind::pixels:
            return size.pixels / design::design_px_per_rem;
        case SizeStep::Kind::xsmall:
        case SizeStep::Kind::small:
            return design::design_geometry("compact_tile");
        case SizeStep::Kind::medium:
        case SizeStep::Kind::large:
            return design::design_geometry("icon_tile");
    }
    return design::design_geometry("icon_tile");
}

// The height of a button with a label: compact for the smallest size, a control's otherwise.
float labelled_height_rems(SizeStep size) {
    return design::design_geometry(size.kind == SizeStep::Kind::xsmall ? "compact_tile"
                                                                       : "control");
}

// The glyph that suits a tile: the token glyph of the two token tiles, else the icon tile's
// proportion of it.
float glyph_for_tile_rems(float tile) {
    if (std::abs(tile - design::design_geometry("compact_tile")) < same_size_rems)
        return design::design_geometry("compact_glyph");
    const float icon_tile = design::design_geometry("icon_tile");
    const float icon_glyph = design::design_geometry("icon_glyph");
    if (std::abs(tile - icon_tile) < same_size_rems)
        return icon_glyph;
    return tile * icon_glyph / icon_tile;
}

float radius_rems(ButtonRounding rounding) {
    const float theme = design::design_geometry("radius");
    switch (rounding.kind) {
        case ButtonRounding::Kind::none:
            return 0;
        case ButtonRounding::Kind::half:
            return theme / 2;
        case ButtonRounding::Kind::full:
            return theme;
        case ButtonRounding::Kind::twice:
            return theme * 2;
        case ButtonRounding::Kind::pixels:
            return rounding.pixels / design::design_px_per_rem;
    }
    return theme;
}

}  // namespace

Button::Button(kui::ElementId id) : id_(std::move(id)) {}

Button&& Button::icon(Icon icon) && {
    ButtonIcon shown{.icon = std::move(icon),
                     .loading_icon = std::nullopt,
                     .size = SizeStep::medium(),
                     .color = std::nullopt,
                     .loading = false};
    icon_ = std::move(shown);
    return std::move(*this);
}

Button&& Button::label(std::string text) && {
    label_ = kui::SharedString(std::move(text));
    return std::move(*this);
}

Button&& Button::accessible_label(std::string text) && {
    accessible_label_ = kui::SharedString(std::move(text));
    return std::move(*this);
}

Button&& Button::tooltip(std::string text) && {
    tooltip_ = ButtonTooltip{kui::SharedString(std::move(text)), std::nullopt, std::nullopt};
    return std::move(*this);
}

Button&& Button::tooltip_with_action(std::string text, std::string action,
                                     std::optional<std::string> context) && {
    tooltip_ =
        ButtonTooltip{kui::SharedString(std::move(text)), std::move(action), std::move(context)};
    return std::move(*this);
}

Button&& Button::tooltip_builder(kui::TooltipBuilder build) && {
    tooltip_builder_ = std::move(build);
    return std::move(*this);
}

Button&& Button::child(kui::AnyElement element) && {
    children_.push_back(std::move(element));
    return std::move(*this);
}

Button&& Button::variant(design::ButtonVariant v) && {
    variant_ = v;
    return std::move(*this);
}

Button&& Button::size(SizeStep s) && {
    size_ = s;
    return std::move(*this);
}

Button&& Button::rounded(ButtonRounding r) && {
    rounded_ = r;
    return std::move(*this);
}

Button&& Button::rounded_corners(ButtonCorners c) && {
    corners_ = c;
    return std::move(*this);
}

Button&& Button::border_edges(ButtonEdges e) && {
    edges_ = e;
    return std::move(*this);
}

Button&& Button::disabled(bool on) && {
    disabled_ = on;
    return std::move(*this);
}

Button&& Button::selected(bool on) && {
    selected_ = on;
    return std::move(*this);
}

Button&& Button::outline(bool on) && {
    outline_ = on;
    return std::move(*this);
}

Button&& Button::compact(bool on) && {
    compact_ = on;
    return std::move(*this);
}

Button&& Button::loading(bool on) && {
    loading_ = on;
    return std::move(*this);
}

Button&& Button::tab_index(int index) && {
    tab_index_ = index;
    return std::move(*this);
}

Button&& Button::tab_stop(bool on) && {
    tab_stop_ = on;
    return std::move(*this);
}

Button&& Button::style(kui::StyleRefinement s) && {
    style_ = std::move(s);
    return std::move(*this);
}

std::optional<kui::SharedString> Button::accessible_name() const {
    if (accessible_label_)
        return accessible_label_;
    if (label_)
        return label_;
    if (children_.empty() && tooltip_)
        return tooltip_->text;
    return std::nullopt;
}

// The glyph's size: from the height the caller's style gives the button, else from its size.
float Button::glyph_pixels(const kui::Window& window) const {
    const float rem = window.rem_size();
    float tile = tile_rems(size_);
    const auto& height = style_.size_value.height;
    if (height && !height->is_auto && height->definite.kind == kui::DefiniteLength::Kind::absolute)
        tile = height->definite.absolute.to_pixels(rem) / rem;
    return glyph_for_tile_rems(tile) * rem;
}

void Button::apply_shape(kui::Div& base) const {
    using design::ButtonKind;
    if (!sizes_itself(variant_)) {
        if (icon_only()) {
            base.size(kui::rems(tile_rems(size_)));
        } else if (variant_.kind == ButtonKind::input) {
            const float border = design::design_geometry("border");
            base.h(kui::rems(labelled_height_rems(size_)))
                .pl(kui::rems(design::design_geometry("input_padding") - border))
                .pr(kui::rems(design::design_geometry("field_action_inset") - border))
                .border(kui::rems(border));
        } else {
            const float padding = compact_
                                      ? compact_padding_rems
                                      : design::design_geometry(variant_.kind == ButtonKind::primary
                                                                    ? "primary_padding"
                                                                    : "button_padding");
            base.h(kui::rems(labelled_height_rems(size_))).px(kui::rems(padding));
        }
    }
    const kui::AbsoluteLength radius = kui::rems(radius_rems(rounded_));
    if (corners_.top_left)
        base.rounded_tl(radius);
    if (corners_.top_right)
        base.rounded_tr(radius);
    if (corners_.bottom_right)
        base.rounded_br(radius);
    if (corners_.bottom_left)
        base.rounded_bl(radius);
}

void Button::apply_colours(kui::Div& base) const {
    using design::ButtonState;
    const auto normal = design::button_colors(variant_, ButtonState::normal, outline_);
    if (outline_) {
        const kui::AbsoluteLength width = kui::rems(1.f / 14);
        if (edges_.top)
            base.border_t(width);
        if (edges_.right)
            base.border_r(width);
        if (edges_.bottom)
            base.border_b(width);
        if (edges_.left)
            base.border_l(width);
    }
    if (disabled_)
        return;  // the disabled look is laid over the caller's style, in render
    const auto hover = design::button_colors(variant_, ButtonState::hover, outline_);
    const auto pressed = design::button_colors(variant_, ButtonState::pressed, outline_);
    // A selected tool keeps its normal look and its hover; any other selected button shows the
    // pressed colours and stays so under the pointer.
    const bool tool = variant_.kind == design::ButtonKind::active_tool ||
                      variant_.kind == design::ButtonKind::selected_tool;
    if (selected_ && !tool) {
        base.bg(pressed.background).border_color(pressed.border).text_color(pressed.foreground);
        return;
    }
    base.bg(normal.background).border_color(normal.border).text_color(normal.foreground);
    if (normal.style_flag)
        base.underline();
    base.hover([hover](kui::StyleRefinement s) {
            return std::move(s)
                .bg(hover.background)
                .border_color(hover.border)
                .text_color(hover.foreground);
        })
        .active([pressed](kui::StyleRefinement s) {
            return std::move(s)
                .bg(pressed.background)
                .border_color(pressed.border)
                .text_color(pressed.foreground);
        });
}

// The disabled look wins over the caller's style: no fill for the see-through variants, the
// floating colour for an icon tile and the secondary one for any other, in the disabled text
// colour.
void Button::apply_disabled_look(kui::Div& base) const {
    using design::ButtonKind;
    const ButtonKind kind = variant_.kind;
    const bool see_through = kind == ButtonKind::tertiary || kind == ButtonKind::tertiary_styled ||
                             kind == ButtonKind::transparent_icon ||
                             kind == ButtonKind::transparent_icon_alt;
    const char* fill = see_through ? "transparent" : icon_only() ? "floating" : "secondary";
    base.bg(design::design_color(fill))
        .border_color(design::design_color("transparent"))
        .text_color(design::design_color("disabled_foreground"))
        .shadow({});
}

void Button::install_listeners(kui::Div& base, kui::Window& window, kui::App&) {
    const bool inert = disabled_ || loading_;
    // A press on a disabled button reaches nothing around it. Presses never move keyboard focus
    // here, so an enabled button needs no listener to keep its focus where it was.
    if (disabled_)
        base.on_mouse_down(kui::MouseButton::left, [](const kui::MouseDownEvent&, kui::Window& w,
                                                      kui::App&) { w.stop_propagation(); });
    if (on_click_) {
        base.on_click([handler = on_click_, inert](const kui::ClickEvent& event, kui::Window& w,
                                                   kui::App& app) {
            // A button that cannot act still keeps its click from the elements around it.
            w.stop_propagation();
            if (!inert)
                (*handler)(event, w, app);
        });
    }
    if (on_hover_ && !inert) {
        base.on_hover([handler = on_hover_](bool hovered, kui::Window& w, kui::App& app) {
            (*handler)(hovered, w, app);
        });
    }
    if (!disabled_) {
        auto& focus =
            window.element_state<kui::FocusHandle>(id_, [] { return kui::FocusHandle(); });
        base.track_focus(focus.tab_index(tab_index_).tab_stop(tab_stop_));
    }
    if (tooltip_builder_) {
        base.tooltip(tooltip_builder_);
    } else if (tooltip_) {
        // The tooltip shows the key binding of the button's action, when it names one.
        // Its text names it, so a button whose text changes under the pointer shows the new one.
        const kui::SharedString says = tooltip_->text;
        base.tooltip(
            [tip = *tooltip_](kui::Window& w, kui::App& app) {
                Tooltip tooltip(tip.text);
                if (tip.action)
                    tooltip = std::move(tooltip).action(*tip.action, tip.context);
                return std::move(tooltip).build(w, app);
            },
            says);
    }
}

kui::Div Button::render(kui::Window& window, kui::App& app) && {
    auto base = kui::div();
    base.id(id_).relative_position().flex().items_center().justify_center().flex_shrink_0();
    if (is_link(variant_))
        base.cursor_pointer();
    apply_shape(base);
    apply_colours(base);
    install_listeners(base, window, app);
    base.role(is_link(variant_) ? kui::AccessRole::link : kui::AccessRole::button)
        .aria_disabled(disabled_);
    if (auto name = accessible_name())
        base.aria_label(*name);
    if (variant_.kind == design::ButtonKind::input)
        base.child(field_content(window, app));
    else
        base.child(content(window, app));
    return finish(std::move(base), window, app);
}

// The row of a button: its icon (a turning loader while loading) at the glyph size of its tile,
// its label at its own width, then its children.
kui::AnyElement Button::content(kui::Window& window, kui::App& app) {
    kui::Div row = design::apply_type_spec(kui::div(), design::TypeRole::L3);
    row.id("label").flex().flex_row().size_full().items_center().justify_center().gap(
        kui::rems(design::design_geometry("button_gap")));
    if (icon_) {
        ButtonIcon icon = std::move(*icon_);
        icon.size = SizeStep::px(glyph_pixels(window));
        icon.loading = loading_;
        if (disabled_)
            icon.color = design::design_color("disabled_foreground");
        row.child(std::move(icon).render(window, app));
    }
    if (label_) {
        auto label = kui::div();
        label.flex_none().child(kui::text(*label_));
        row.child(std::move(label));
    }
    for (auto& element : children_)
        row.child(std::move(element));
    return kui::into_any(std::move(row));
}

// A loading button rests on its normal colours a little see-through, whatever its selection or
// the caller's style; under the pointer it still shows the full hover and pressed looks.
void Button::apply_loading_look(kui::Div& base) const {
    const auto normal = design::button_colors(variant_, design::ButtonState::normal, outline_);
    base.bg(normal.background.opacity(loading_alpha))
        .border_color(normal.border.opacity(loading_alpha))
        .text_color(normal.foreground.opacity(loading_alpha));
}

// The caller's style, then the disabled or loading look over it, and the focus ring of a
// focused button.
kui::Div Button::finish(kui::Div base, kui::Window& window, kui::App& app) const {
    base.refine_style(style_);
    if (disabled_) {
        apply_disabled_look(base);
        return base;
    }
    if (loading_)
        apply_loading_look(base);
    const auto& focus =
        window.element_state<kui::FocusHandle>(id_, [] { return kui::FocusHandle(); });
    return with_focus_ring(std::move(base), focus.is_focused(window), 0, window, app);
}

// A field-like button: its label on the left, cut with an ellipsis when the field is too narrow
// for it, then its children and the chevron of a field that opens a menu. It shows no icon.
kui::AnyElement Button::field_content(kui::Window& window, kui::App& app) {
    kui::Div row = design::apply_type_spec(kui::div(), design::TypeRole::T1);
    row.id("label")
        .flex()
        .flex_row()
        .size_full()
        .min_w(kui::Length(kui::px(0)))
        .items_center()
        .justify_between()
        .gap(kui::rems(field_gap_rems));
    auto label = kui::div();
    label.flex_grow()
        .flex_shrink()
        .min_w(kui::Length(kui::px(0)))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis();
    if (label_)
        label.child(kui::text(*label_));
    row.child(std::move(label));
    for (auto& element : children_)
        row.child(std::move(element));
    Icon chevron =
        Icon(IconName::path(chevron_icon_path))
            .with_size(SizeStep::px(design::design_geometry("compact_glyph") * window.rem_size()));
    row.child(field_action_icon_button(std::move(chevron), size_, disabled_, window, app));
    return kui::into_any(std::move(row));
}

}  // namespace orsolt::ui
