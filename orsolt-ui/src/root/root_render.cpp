// The Root's own frame: the window-wide text and colour defaults, the wrapped view and the two
// overlays, and Tab handling that keeps focus inside the focus trap that holds it.

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/focus_trap/focus_trap.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// The window's text defaults: the "T1" typography at the 14 px root size.
constexpr float root_text_rems = 11.f / 14;
constexpr float root_line_height_rems = 20.f / 14;
// Moves after the first one that Tab may take to bring focus back into a trap.
constexpr int max_extra_tab_moves = 100;

}  // namespace

void Root::move_tab_focus(bool forward, kui::Window& window, kui::App& app) {
    auto move = [&] { forward ? window.focus_next() : window.focus_prev(); };
    std::optional<kui::FocusHandle> trap = FocusTrapManager::active_trap(window, app);
    if (!trap) {
        move();
        return;
    }
    std::optional<kui::FocusHandle> start = window.focused();
    move();
    for (int repeats = 0; !trap->contains_focused(window) && repeats < max_extra_tab_moves;
         ++repeats) {
        move();
        std::optional<kui::FocusHandle> now = window.focused();
        if (!now) {
            if (!start)
                break;
            continue;
        }
        // A full cycle through the window found nothing inside the trap.
        if (start && *now == *start)
            break;
    }
}

kui::AnyElement Root::render(kui::Window& window, kui::Context<Root>& cx) {
    const Theme* theme = cx.app().try_global<Theme>();
    // Every rem-based length of the window follows the theme's root size.
    if (theme && window.rem_size() != theme->font_size)
        window.set_rem_size(theme->font_size);
    auto root = kui::div();
    root.id("root")
        .key_context("Root")
        .on_action<root::Tab>(
            [](const root::Tab&, kui::Window& w, kui::App& a) { move_tab_focus(true, w, a); })
        .on_action<root::TabPrev>(
            [](const root::TabPrev&, kui::Window& w, kui::App& a) { move_tab_focus(false, w, a); })
        // Copy goes on to application-wide handlers, wherever it was pressed.
        .on_action<input::Copy>(
            [](const input::Copy&, kui::Window& w, kui::App&) { w.propagate(); })
        .relative_position()
        .size_full()
        .text_size(kui::rems(root_text_rems))
        .line_height(kui::rems(root_line_height_rems))
        .bg(design::design_color("app"))
        .text_color(design::design_color("foreground"));
    if (theme && !theme->font_family.empty())
        root.font_family(theme->font_family);
    root.refine_style(style_);
    // The window's input hook: painted every frame, so the input observer (when the application
    // installs one) sees the window's input.
    root.child(kui::canvas([](kui::Bounds, kui::Window&, kui::App&) {})
                   .absolute()
                   .w(kui::px(1))
                   .h(kui::px(1)));
    if (!view_.empty())
        root.child(view_);
    root.child(*tooltip_overlay_);
    root.child(*fallback_menu_overlay_);
    return kui::into_any(std::move(root));
}

}  // namespace orsolt::ui
