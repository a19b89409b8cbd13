// The text input's trailing row: a spinner while its state is loading, the button that shows or
// hides masked text, the magnifier of a search field or the clear button of a field that holds
// text, then the owner's suffix.

#include "input/input_gap.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/spinner.hpp"
#include "orsolt-ui/input/field_action.hpp"
#include "orsolt-ui/input/input_element.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

constexpr IconName::Value search_icon_path = IconName::figma_search;
// The toggle shows what a click does: the open eye reveals hidden text, the crossed one hides it.
constexpr IconName::Value reveal_icon_path = IconName::eye;
constexpr IconName::Value hide_icon_path = IconName::eye_off;

// The `masked` argument only picks the icon for this render; the mask itself lives in the
// InputState.
kui::Div mask_toggle_button(const kui::Entity<InputState>& state, bool masked, kui::Window& window,
                            kui::App& app) {
    // The click handler is stored with the button, so it holds a weak handle and does not by
    // itself keep the input state alive.
    auto weak = state.downgrade();
    return Button("toggle-mask")
        .icon(kui::SharedString(masked ? IconName::path(reveal_icon_path)
                                       : IconName::path(hide_icon_path)))
        .size(SizeStep::xsmall())
        .variant({design::ButtonKind::transparent_icon, {}})
        .tab_stop(false)
        .on_click([weak](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            (void)a.update(weak, [](InputState& s, kui::Context<InputState>& cx) {
                // Flips the value found in the state at click time rather than the `masked` seen
                // at render, so two clicks before a redraw cancel out.
                s.is_masked = !s.is_masked;
                cx.notify();
            });
        })
        .render(window, app);
}

}  // namespace

// Spinner and owner's suffix do not count here; suffix_row draws both without this answer.
bool Input::shows_field_action(const InputState& state) const {
    return mask_toggle_ || search_icon_ || shows_clear(state);
}

// Every condition must hold: a disabled, loading, empty or multi-line field gets no clear button
// even when it is cleanable.
bool Input::shows_clear(const InputState& state) const {
    return cleanable_ && !state.disabled && !state.loading && !state.text_empty() &&
           !state.is_multi_line();
}

std::optional<kui::Div> Input::suffix_row(const InputState& state, kui::Window& window,
                                          kui::App& app) const {
    bool clear = shows_clear(state);
    // The magnifier gives way to the clear button and the spinner. An enabled, cleanable search
    // field shows it while empty, swaps it for the clear button once it holds "abc", and shows
    // only the spinner of these three while loading. Disabled with text it keeps the magnifier,
    // since `clear` is then false.
    bool glyph = search_icon_ && !state.is_multi_line() && !clear && !state.loading;
    // With nothing to show the caller gets no row at all, not an empty one.
    if (!suffix_ && !glyph && !clear && !state.loading && !mask_toggle_)
        return std::nullopt;
    auto row = kui::div();
    row.id("suffix").flex().flex_row().items_center().gap(input_gap(size_));
    if (state.disabled)
        row.text_color(design::design_color("muted"));
    if (state.loading)
        row.child(Spinner{.color = design::design_color("muted")}.render(window, app));
    if (mask_toggle_)
        row.child(mask_toggle_button(state_, state.is_masked, window, app));
    // No click handler is attached to the magnifier here, unlike the clear button below.
    if (glyph)
        row.child(field_action_icon_button(Icon(IconName::path(search_icon_path)), size_,
                                           state.disabled, window, app));
    if (clear) {
        auto weak = state_.downgrade();
        auto button =
            input_clear_button()
                .on_click([weak](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                    (void)a.update(weak, [&](InputState& s, kui::Context<InputState>& cx) {
                        s.clean(w, cx);
                        // The click landed on the button, so focus is sent to the field and typing
                        // can go on there.
                        w.focus(s.focus_handle);
                        s.blink_cursor.pause(cx);
                    });
                })
                .render(window, app);
        row.child(field_action_button(kui::into_any(std::move(button)), size_));
    }
    if (suffix_)
        row.child((*suffix_)(window, app));
    return row;
}

}  // namespace orsolt::ui
