#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/element_id_text.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/window.hpp"

#include <cstdio>

namespace orsolt::ui {

namespace {

// Where the menu is open and the keyboard's hold on it, kept under the wrapper's id from frame to
// frame. The hold makes the menu once per right click, in the first frame after it (so that its
// entries see what the same press changed, a row it selected).
struct OpenMenu {
    std::optional<kui::Point> at;
    std::shared_ptr<PopupMenuNavigation> navigation;
};

struct OpenAt {
    std::shared_ptr<OpenMenu> open = std::make_shared<OpenMenu>();
};

// Opens the menu at `at`: it takes the keyboard focus and gives it back when it closes.
void open_menu_at(const std::shared_ptr<OpenMenu>& open, kui::Point at, kui::Window& window) {
    open->at = at;
    std::weak_ptr<OpenMenu> weak = open;
    open->navigation = take_menu_focus(window, [weak] {
        if (auto o = weak.lock()) {
            o->at.reset();
            o->navigation.reset();
        }
    });
}

// The menu keeps this far from the window's edges, in rems (8 px at the 14 px root size).
constexpr float window_margin_rems = 8.f / 14;

// A layer over the whole window under the menu: the wheel turned anywhere while the menu is
// open scrolls nothing beneath it.
kui::AnyElement wheel_shield(kui::Window& window) {
    const kui::Size view = window.viewport_size();
    auto shield = kui::div();
    shield.w(kui::px(view.width))
        .h(kui::px(view.height))
        .on_scroll_wheel(
            [](const kui::ScrollWheelEvent&, kui::Window& w, kui::App&) { w.stop_propagation(); });
    return kui::into_any(
        kui::deferred(kui::anchored().position({0, 0}).child(std::move(shield))).priority(1));
}

}  // namespace

ContextMenu ContextMenu::make(kui::SharedString id, kui::AnyElement element) {
    return ContextMenu(kui::ElementId(std::move(id)), std::move(element));
}

ContextMenu ContextMenu::menu(PopupMenuBuilder builder) && {
    builder_ = std::make_shared<const PopupMenuBuilder>(std::move(builder));
    return std::move(*this);
}

std::string context_menu_id_text(const kui::AnyElement& element) {
    auto* inner = const_cast<kui::AnyElement&>(element).get();
    if (inner) {
        if (auto id = inner->element_id())
            return "context-menu-" + element_id_debug_text(*id);
    }
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(inner));
    return std::string("context-menu-") + address;
}

ContextMenu context_menu(kui::AnyElement element, PopupMenuBuilder builder) {
    std::string id = context_menu_id_text(element);
    return ContextMenu::make(kui::SharedString(std::move(id)), std::move(element))
        .menu(std::move(builder));
}

const kui::Entity<PopupMenu>& held_menu(const std::shared_ptr<PopupMenuNavigation>& navigation,
                                        const PopupMenuBuilder& builder, std::uint64_t menu_id,
                                        kui::Window& window, kui::App& app) {
    if (navigation->menu)
        return *navigation->menu;
    kui::Entity<PopupMenu> menu = PopupMenu::build(window, app, builder, menu_id);
    std::weak_ptr<PopupMenuNavigation> weak = navigation;
    (void)app.update(menu, [&](PopupMenu& m, kui::Context<PopupMenu>&) {
        m.focus_handle = navigation->focus;
        // Held while it closes: closing drops the hold's own reference.
        m.on_dismiss = [weak](kui::Window& w, kui::App& a) {
            if (auto held = weak.lock())
                held->close(w, a);
        };
    });
    navigation->action_context = menu.read(app).action_context;
    navigation->menu = std::move(menu);
    return *navigation->menu;
}

std::optional<kui::Div> closing_menu_surface(std::shared_ptr<PopupMenuNavigation> navigation,
                                             kui::Window& window, kui::App& app) {
    if (!navigation->menu)
        return std::nullopt;
    if (!menu_holds_focus(*navigation, window, app)) {
        // Closed after this frame: closing drops what the caller is drawing from.
        app.defer([navigation, handle = window.handle()](kui::App& a) {
            (void)a.update_window(handle,
                                  [&](kui::Window& w, kui::App& in) { navigation->close(w, in); });
        });
        return std::nullopt;
    }
    // Presses outside are each menu level's own to judge.
    return PopupMenu::render_open(*navigation->menu, window, app);
}

kui::Div ContextMenu::render(kui::Window& window, kui::App& app) && {
    auto open = window.element_state<OpenAt>(id_, [] { return OpenAt{}; }).open;
    auto wrapper = kui::div();
    wrapper.id(id_).refine_style(style_);
    // The press still reaches the other listeners of the frame.
    wrapper.on_mouse_down(kui::MouseButton::right,
                          [open](const kui::MouseDownEvent& e, kui::Window& w, kui::App&) {
                              open_menu_at(open, e.position, w);
                          });
    wrapper.child(std::move(element_));
    if (!open->at || !open->navigation || !builder_)
        return wrapper;
    std::shared_ptr<PopupMenuNavigation> nav = open->navigation;
    if (held_menu(nav, *builder_, id_.hash(), window, app).read(app).items().empty()) {
        // Nothing to choose: no menu and no layer, and the focus goes back after this frame.
        app.defer([nav, handle = window.handle()](kui::App& a) {
            (void)a.update_window(handle, [&](kui::Window& w, kui::App& in) { nav->close(w, in); });
        });
        return wrapper;
    }
    auto surface = closing_menu_surface(nav, window, app);
    if (surface) {
        wrapper.child(wheel_shield(window));
        const kui::Pixels margin = window.rem_size() * window_margin_rems;
        wrapper.child(kui::deferred(kui::anchored().position(*open->at).margin(margin).child(
                                        std::move(*surface)))
                          .priority(1));
    }
    return wrapper;
}

}  // namespace orsolt::ui
