// Opening and closing a popover: the focus it saves and gives back, its entry among the open
// popups, and the subscription it holds while open.

#include "orsolt-ui/popover/popover.hpp"

#include <algorithm>

namespace orsolt::ui {

bool OpenPopups::contains(kui::FocusId id) const {
    return std::find(open.begin(), open.end(), id) != open.end();
}

void open_popup(kui::App& app, const kui::FocusHandle& handle) {
    if (!app.has_global<OpenPopups>())
        app.set_global(OpenPopups{});
    auto& popups = app.global_mut<OpenPopups>();
    if (!popups.contains(handle.id()))
        popups.open.push_back(handle.id());
}

void close_popup(kui::App& app, const kui::FocusHandle& handle) {
    if (!app.has_global<OpenPopups>())
        return;
    std::erase(app.global_mut<OpenPopups>().open, handle.id());
}

void PopoverState::toggle_open(kui::Window& window, kui::Context<PopoverState>& cx) {
    if (open) {
        open = false;
        close_popup(cx.app(), focus_handle);
    } else {
        saved_focus = window.focused();
        open = true;
        open_popup(cx.app(), focus_handle);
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
