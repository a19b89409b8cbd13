// The switch's row: the track with its thumb (still, or sliding after the owner flipped the
// value), the label, the keys and the press that ask for the negated value.

#include "orsolt-ui/switch/switch.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/focus_ring.hpp"

#include "ui-framework/animation.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <memory>

namespace orsolt::ui {

namespace {

constexpr float row_gap_rems = 8.f / 14;

// The value the thumb last rested at, shared with the task that settles a slide.
struct RememberedValue {
    // Copies of this pointer go to the timer and the press handler, so what they write is seen by
    // the next render.
    std::shared_ptr<bool> value;
};

// Disabled wins over checked, so a disabled switch has the same colours on or off. Only the
// thumb's position tells them apart.
const char* switch_state(bool checked, bool disabled) {
    return disabled ? "disabled" : checked ? "selected" : "normal";
}

// With a modifier held the key does not count, so Ctrl+Space is left to outer views.
bool is_toggle_key(const kui::KeyDownEvent& event) {
    const kui::Keystroke& k = event.keystroke;
    return (k.key == "enter" || k.key == "space") && !k.modifiers.any();
}

kui::Div thumb_at(kui::Div thumb, float left_px) {
    return std::move(thumb).relative_position().left(kui::px(left_px));
}

}  // namespace

// Gives the thumb's left offset when on. One design pixel is taken off, the same width as the
// transparent border that render puts round the track.
float Switch::selected_offset_px(float rem_px) {
    const float design_px = rem_px / design::design_px_per_rem;
    return design::design_geometry("switch_thumb_selected_x") * rem_px - design_px;
}

kui::FocusHandle Switch::focus_state(kui::Window& window, const kui::ElementId& id) {
    // The handle is stored one level below the switch's id, apart from the remembered value kept
    // under the id itself. Push and pop must stay paired, or later ids would be nested under this
    // one.
    window.push_element_id(id);
    kui::FocusHandle focus =
        window.element_state<kui::FocusHandle>("switch-focus", [] { return kui::FocusHandle(); });
    window.pop_element_id();
    return focus;
}

kui::Div Switch::render(kui::Window& window, kui::App& app) && {
    kui::FocusHandle focus = focus_state(window, id_);
    // First shown equal to the value, so a switch never slides on its first appearance.
    std::shared_ptr<bool> remembered =
        window
            .element_state<RememberedValue>(
                id_, [&] { return RememberedValue{std::make_shared<bool>(checked_)}; })
            .value;

    const float rem = window.rem_size();
    const design::ControlColors colors =
        design::design_control_colors("switch", switch_state(checked_, disabled_));
    const float radius = design::design_geometry("switch_radius") * rem;
    const float selected = selected_offset_px(rem);

    auto thumb = kui::div();
    thumb.size(kui::px(design::design_geometry("switch_thumb") * rem))
        .rounded(kui::px(radius))
        .bg(colors.foreground);

    auto track = kui::div();
    track.id(id_)
        .w(kui::px(design::design_geometry("switch_width") * rem))
        .h(kui::px(design::design_geometry("switch_height") * rem))
        .rounded(kui::px(radius))
        .flex()
        .items_center()
        .border(kui::px(rem / design::design_px_per_rem))
        .border_color(kui::transparent_black())
        .bg(colors.background);

    // The thumb slides only when the value differs from the remembered one, motion is allowed and
    // the switch is enabled.
    const bool still = design::design_reduced_motion(app) || disabled_ || *remembered == checked_;
    if (still) {
        track.child(thumb_at(std::move(thumb), checked_ ? selected : 0));
    } else {
        const kui::Duration slide = design::design_motion("switch_ms");
        // Once the slide is over the still thumb takes its place; the next frame shows it.
        (void)app.foreground().post_after(
            slide, [remembered, checked = checked_] { *remembered = checked; });
        // The id differs by direction, so sliding on and sliding off are separate animations.
        track.child(kui::with_animation(
            std::move(thumb), kui::ElementId("move", checked_ ? 1 : 0), kui::Animation(slide),
            [selected, checked = checked_](kui::Div t, float progress) {
                // With an offset of 20 and progress 0.25, the thumb is at 5 when turning on and at
                // 15 when turning off.
                return thumb_at(std::move(t), selected * (checked ? progress : 1 - progress));
            }));
    }

    auto row = kui::div();
    row.id(id_)
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(row_gap_rems))
        .min_h(kui::rems(design::design_geometry(label_ ? "form_selection_hit" : "selection_hit")))
        .role(kui::AccessRole::switch_button)
        .aria_toggled(checked_ ? kui::Toggled::on : kui::Toggled::off);
    // Only the visual order is reversed, and the track stays the first child.
    if (label_side_ == LabelSide::left)
        row.flex_row_reverse();
    if (label_)
        row.aria_label(*label_);
    // The tooltip belongs to the track alone, not to the label.
    row.child(attach_tooltip(std::move(track), tooltip_));
    if (label_) {
        auto text = design::apply_type_spec(kui::div(), design::TypeRole::T1);
        text.text_color(design::design_color(disabled_ ? "disabled_foreground" : label_color_));
        row.child(std::move(text).child(kui::text(*label_)));
    }
    // A disabled switch gets no focus tracking and no handlers, so keys and presses pass it by.
    if (!disabled_) {
        row.track_focus(focus);
        // The handler is only asked for the negated value. Nothing changes here until the owner
        // renders the switch again with its new value.
        row.on_key_down([handler = on_click_, checked = checked_](const kui::KeyDownEvent& event,
                                                                  kui::Window& w, kui::App& a) {
            if (!is_toggle_key(event))
                return;
            // Taken even without a handler, so Enter and Space never reach outer views.
            w.stop_propagation();
            if (handler)
                (*handler)(!checked, w, a);
        });
        // Unlike the keys, a press is taken only when there is a handler, and otherwise carries on
        // to outer views.
        if (on_click_) {
            // Storing the current value first lets a press in mid-slide animate back. While
            // sliding from off to on the remembered value is still off, so a flip back to off
            // would match it and the thumb would jump.
            row.on_mouse_down(kui::MouseButton::left,
                              [handler = on_click_, remembered, checked = checked_](
                                  const kui::MouseDownEvent&, kui::Window& w, kui::App& a) {
                                  w.stop_propagation();
                                  *remembered = checked;
                                  (*handler)(!checked, w, a);
                              });
        }
    }
    // The disabled test is needed because a switch disabled while focused may still hold the
    // focus.
    row = with_focus_ring(std::move(row), !disabled_ && focus.is_focused(window), 0, window, app);

    // The caller's style goes on a wrapper, so it does not override the row's own layout settings.
    auto outer = kui::div();
    outer.refine_style(style_);
    outer.child(std::move(row));
    return outer;
}

}  // namespace orsolt::ui
