// The dropdown menu wrapper: its id, the open state kept under the popover's id from frame to
// frame, and the menu surface hung from the trigger while it is open.

#include "orsolt-ui/menu/dropdown_menu.hpp"

#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/element_id_text.hpp"
#include "orsolt-ui/state/global_state.hpp"

#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// Whether the menu is open, the keyboard's hold on it, and the handle it counts under among the
// kit's open popups.
struct DropdownOpen {
    std::shared_ptr<PopupMenuNavigation> navigation;
    // Whether the menu was open when the trigger's press began: that press closes it (as any
    // press outside the menu does), and its click must not open it again.
    bool open_at_press = false;
    kui::FocusHandle owner;
    // The owner's handler of the last drawn wrapper.
    std::shared_ptr<const std::function<void(bool)>> on_open_change;
};

struct DropdownSlot {
    std::shared_ptr<DropdownOpen> open = std::make_shared<DropdownOpen>();
};

void set_registered(const DropdownOpen& open, bool registered, kui::App& app) {
    if (!app.try_global<GlobalState>())
        return;
    if (registered)
        GlobalState::global_mut(app).open_popup(open.owner);
    else
        GlobalState::global_mut(app).close_popup(open.owner);
}

void tell_open(const DropdownOpen& open, bool is_open) {
    if (open.on_open_change)
        (*open.on_open_change)(is_open);
}

// The menu takes the keyboard focus while open and gives it back when it closes.
void open_dropdown(const std::shared_ptr<DropdownOpen>& open, kui::Window& window, kui::App& app) {
    std::weak_ptr<DropdownOpen> weak = open;
    set_registered(*open, true, app);
    tell_open(*open, true);
    open->navigation = take_menu_focus(window, [weak, app = &app] {
        if (auto o = weak.lock()) {
            o->navigation.reset();
            set_registered(*o, false, *app);
            tell_open(*o, false);
        }
    });
}

// Where the menu hangs: under the trigger for the top corners, above it for the bottom ones, on
// the trigger's side of the anchor corner. The box is as wide as the window, with its left edge
// at the trigger's left (or right) edge, so the menu takes its own width however narrow the
// trigger; the box paints nothing.
kui::Div hanging_box(kui::Corner anchor, const kui::Window& window) {
    auto box = kui::div();
    box.absolute().w(kui::px(window.viewport_size().width));
    const bool right = anchor == kui::Corner::top_right || anchor == kui::Corner::bottom_right;
    const bool below = anchor == kui::Corner::top_left || anchor == kui::Corner::top_right;
    if (right)
        box.left(kui::relative(1));
    else
        box.left(kui::px(0));
    if (below)
        box.top(kui::relative(1));
    else
        box.bottom(kui::relative(1));
    return box;
}

}  // namespace

namespace {

kui::ElementId wrapper_id(const kui::ElementId& trigger_id) {
    return kui::ElementId(kui::SharedString("dropdown-menu:" + element_id_debug_text(trigger_id)));
}

}  // namespace

DropdownMenuPopover DropdownMenuPopover::make(const kui::ElementId& id, kui::Corner anchor,
                                              Button trigger, PopupMenuBuilder builder) {
    DropdownMenuPopover wrapper(wrapper_id(id), anchor,
                                std::make_shared<const PopupMenuBuilder>(std::move(builder)));
    wrapper.trigger_ = std::move(trigger);
    return wrapper;
}

DropdownMenuPopover DropdownMenuPopover::make(const kui::ElementId& id, kui::Corner anchor,
                                              kui::Div trigger, PopupMenuBuilder builder) {
    DropdownMenuPopover wrapper(wrapper_id(id), anchor,
                                std::make_shared<const PopupMenuBuilder>(std::move(builder)));
    wrapper.drawn_trigger_ = std::move(trigger);
    return wrapper;
}

DropdownMenuPopover DropdownMenuPopover::set_style(kui::StyleRefinement style) && {
    style_ = std::move(style);
    return std::move(*this);
}

DropdownMenuPopover DropdownMenuPopover::on_open_change(std::function<void(bool)> handler) && {
    on_open_change_ = std::make_shared<const std::function<void(bool)>>(std::move(handler));
    return std::move(*this);
}

kui::SharedString DropdownMenuPopover::popover_id() const {
    return kui::SharedString("popover:" + id_.to_string());
}

kui::Div DropdownMenuPopover::render(kui::Window& window, kui::App& app) && {
    const kui::ElementId state_id(popover_id());
    auto open = window.element_state<DropdownSlot>(state_id, [] { return DropdownSlot{}; }).open;
    open->on_open_change = on_open_change_;
    auto toggle = [open](const kui::ClickEvent& e, kui::Window& w, kui::App& a) {
        const bool was_open = e.is_keyboard() ? open->navigation != nullptr : open->open_at_press;
        // Held while it closes: closing drops the open menu's own reference.
        if (auto nav = open->navigation)
            nav->close(w, a);
        if (!was_open)
            open_dropdown(open, w, a);
    };
    auto root = kui::div();
    root.id(state_id).flex().flex_col().relative_position().capture_any_mouse_down(
        [open](const kui::MouseDownEvent&, kui::Window&, kui::App&) {
            open->open_at_press = open->navigation != nullptr;
        });
    std::shared_ptr<PopupMenuNavigation> nav = open->navigation;
    // The trigger's tooltip would sit over the open menu's first entries.
    if (trigger_)
        root.child(std::move(*trigger_)
                       .on_click(std::move(toggle))
                       .tooltip_shown(nav == nullptr)
                       .render(window, app));
    else
        root.child(std::move(drawn_trigger_->on_click(std::move(toggle))));
    if (!nav)
        return root;
    (void)held_menu(nav, *builder_, id_.hash(), window, app);
    std::optional<kui::Div> surface = closing_menu_surface(nav, window, app);
    if (surface)
        root.child(
            hanging_box(anchor_, window)
                .child(kui::deferred(kui::anchored().anchor(anchor_).child(std::move(*surface)))
                           .priority(1)));
    return root;
}

DropdownMenuPopover Button::dropdown_menu(
    kui::Corner anchor, std::function<PopupMenu(PopupMenu, kui::Window&, kui::App&)> builder) && {
    kui::StyleRefinement style = style_;
    const kui::ElementId id = id_;
    return DropdownMenuPopover::make(id, anchor, std::move(*this), std::move(builder))
        .set_style(std::move(style));
}

}  // namespace orsolt::ui
