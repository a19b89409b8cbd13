// Opening and closing a popover: the focus it saves and gives back, its entry among the open
// popups, and the subscription it holds while open.

#include "orsolt-ui/popover/popover.hpp"
#include "orsolt-ui/state/global_state.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

void PopoverState::toggle_open(kui::Window& window, kui::Context<PopoverState>& cx) {
    if (open) {
        open = false;
        GlobalState::global_mut(cx.app()).close_popup(focus_handle);
    } else {
        saved_focus = window.focused();
        open = true;
        GlobalState::global_mut(cx.app()).open_popup(focus_handle);
    }
    if (open) {
        window.focus(content_focus ? *content_focus : focus_handle);
        open_subscription = cx.template subscribe_in<PopoverDismissRequested>(
            cx.entity(), window,
            [](PopoverState& self, const kui::Entity<PopoverState>&, const PopoverDismissRequested&,
               kui::Window& w, kui::Context<PopoverState>& c) { self.dismiss(w, c); });
    } else {
        open_subscription.reset();
        std::optional<kui::FocusHandle> saved = std::move(saved_focus);
        saved_focus.reset();
        // Focus that has moved outside the popover stays where it went.
        if (saved && focus_handle.contains_focused(window))
            window.focus(*saved);
    }
    if (on_open_change)
        (*on_open_change)(open, window, cx.app());
    cx.notify();
}

void PopoverState::dismiss(kui::Window& window, kui::Context<PopoverState>& cx) {
    if (open)
        toggle_open(window, cx);
}

}  // namespace orsolt::ui
