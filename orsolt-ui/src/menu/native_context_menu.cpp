/*
 * Collects context menu entries through chained calls, then shows them in one of two ways. One way
 * hands the menu to the app-wide NativeMenuPresenter in a posted task; the other turns the entries
 * into a PopupMenu entity and draws it as an overlay inside the window. The entity is built once
 * by kit_drawn_menu and passed to render_kit_drawn_menu for each drawing.
 */
#include "orsolt-ui/menu/native_context_menu.hpp"

#include "orsolt-ui/menu/popup_menu.hpp"

#include "ui-framework/overlay.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// The kit-drawn menu keeps this far inside the window's edges, in rems (8 px at the 14 px root
// size), as every menu does.
constexpr float drawn_menu_margin_rems = 8.f / 14;

}  // namespace

NativeContextMenu NativeContextMenu::action(kui::SharedString label, bool disabled, bool checked,
                                            std::optional<kui::SharedString> icon_path,
                                            std::unique_ptr<kui::Action> action) && {
    entries_.push_back(NativeMenuEntry{.separator = false,
                                       .label = std::move(label),
                                       .disabled = disabled,
                                       .checked = checked,
                                       .icon_path = std::move(icon_path),
                                       .action = std::move(action)});
    // *this is an lvalue even in a && method, so without the move the return would copy the
    // entries.
    return std::move(*this);
}

NativeContextMenu NativeContextMenu::separator() && {
    NativeMenuEntry entry;
    entry.separator = true;
    entries_.push_back(std::move(entry));
    return std::move(*this);
}

// A presenter whose show is empty counts as absent, the same test show_native_context_menu makes.
bool has_native_menu_presenter(const kui::App& app) {
    const auto* presenter = app.try_global<NativeMenuPresenter>();
    return presenter && presenter->show;
}

kui::Entity<PopupMenu> kit_drawn_menu(const NativeContextMenu& menu,
                                      std::function<void(kui::Window&, kui::App&)> close,
                                      kui::Window& window, kui::App& app) {
    auto shared_close =
        std::make_shared<const std::function<void(kui::Window&, kui::App&)>>(std::move(close));
    // Capturing menu by reference works because PopupMenu::build runs the builder before it
    // returns; the click handlers outlive that call, so they hold shared pointers instead.
    auto fill = [&menu, shared_close](PopupMenu popup, kui::Window&, kui::App&) {
        for (const NativeMenuEntry& entry : menu.entries()) {
            if (entry.separator) {
                // PopupMenu drops a leading or repeated separator: separator, A, separator,
                // separator, B becomes A, separator, B. A trailing one stays.
                popup = std::move(popup).separator();
                continue;
            }
            std::shared_ptr<const kui::Action> action = entry.action;
            // Closing comes before the dispatch, so any focus that close restores is in place when
            // the action is sent. The action lives in the handler and not in the row's own action
            // field, so bind_actions skips the row and no shortcut hint is drawn.
            popup = std::move(popup).item(
                entry.label, entry.checked, entry.disabled,
                [action, shared_close](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                    (*shared_close)(w, a);
                    if (action)
                        (void)w.dispatch_action(*action);
                });
            if (entry.icon_path)
                popup.items().back() =
                    PopupMenuItem::icon_of(std::move(popup.items().back()), Icon(*entry.icon_path));
        }
        popup.on_dismiss = *shared_close;
        return popup;
    };
    return PopupMenu::build(window, app, fill, menu.window().id);
}

kui::AnyElement render_kit_drawn_menu(const kui::Entity<PopupMenu>& menu, kui::Point position,
                                      kui::Window& window, kui::App& app) {
    PopupMenu shown = menu.read(app);
    // Taken before render, which consumes the copy.
    auto dismiss = shown.on_dismiss;
    kui::Div surface = std::move(shown).render(window, app);
    surface.on_mouse_down_out([dismiss](const kui::MouseDownEvent&, kui::Window& w, kui::App& a) {
        if (dismiss)
            dismiss(w, a);
    });
    return kui::into_any(kui::deferred(kui::anchored()
                                           .position(position)
                                           .margin(window.rem_size() * drawn_menu_margin_rems)
                                           .child(std::move(surface)))
                             .priority(1));
}

// Does nothing for an empty menu or without a presenter; it does not fall back to the drawn menu.
void show_native_context_menu(NativeContextMenu menu, kui::Point position, kui::Window& window,
                              kui::App& app) {
    const auto* presenter = app.try_global<NativeMenuPresenter>();
    if (menu.empty() || !presenter || !presenter->show)
        return;
    // A native menu runs its own event loop; it is shown after the current event is handled.
    auto shared = std::make_shared<NativeContextMenu>(std::move(menu));
    kui::WindowHandle handle = window.handle();
    kui::App* owner = &app;
    app.foreground().post([shared, position, handle, owner] {
        (void)owner->update_window(handle, [&](kui::Window& win, kui::App& a) {
            // Looked up again because the global may have changed between posting and running.
            if (const auto* p = a.try_global<NativeMenuPresenter>(); p && p->show)
                p->show(*shared, position, win, a);
        });
    });
}

}  // namespace orsolt::ui
