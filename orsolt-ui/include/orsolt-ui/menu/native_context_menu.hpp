#pragma once
// A context menu shown by the desktop itself: an ordered list of separators and action entries.
// The window's platform shows it through the presenter installed as an app global; without one
// (a headless window has no native handle) nothing is shown and the record is released.

#include "ui-framework/action.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/shared_string.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

class PopupMenu;

struct NativeMenuEntry {
    bool separator = false;
    kui::SharedString label;
    bool disabled = false;
    bool checked = false;
    std::optional<kui::SharedString> icon_path;
    std::shared_ptr<const kui::Action> action;
};

class NativeContextMenu {
  public:
    NativeContextMenu() = default;
    explicit NativeContextMenu(kui::WindowHandle window) : window_(window) {}

    NativeContextMenu action(kui::SharedString label, bool disabled, bool checked,
                             std::optional<kui::SharedString> icon_path,
                             std::unique_ptr<kui::Action> action) &&;
    NativeContextMenu separator() &&;

    const std::vector<NativeMenuEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    kui::WindowHandle window() const { return window_; }

  private:
    kui::WindowHandle window_;
    std::vector<NativeMenuEntry> entries_;
};

// Shows a menu at a position in window pixels; the platform installs one.
struct NativeMenuPresenter {
    std::function<void(const NativeContextMenu&, kui::Point, kui::Window&, kui::App&)> show;
};

// Whether the app has a presenter for native menus.
bool has_native_menu_presenter(const kui::App& app);

// Shows the menu at `position` on a detached task; an empty menu, or an app without a presenter,
// shows nothing.
void show_native_context_menu(NativeContextMenu menu, kui::Point position, kui::Window& window,
                              kui::App& app);

// The menu drawn by the kit where the desktop shows none, held by an entity while it is open:
// its entries as popup menu rows whose clicks run `close` and then send their actions to the
// focused element. `close` is also the menu's dismissal, run when a press lands outside it.
kui::Entity<PopupMenu> kit_drawn_menu(const NativeContextMenu& menu,
                                      std::function<void(kui::Window&, kui::App&)> close,
                                      kui::Window& window, kui::App& app);

// The open kit-drawn menu, placed at `position` above the window.
kui::AnyElement render_kit_drawn_menu(const kui::Entity<PopupMenu>& menu, kui::Point position,
                                      kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
