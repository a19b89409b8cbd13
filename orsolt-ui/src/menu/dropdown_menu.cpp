// The dropdown menu wrapper: its id, and the popover it draws, whose content is the popup menu
// its builder fills each time the popover opens.

#include "orsolt-ui/menu/dropdown_menu.hpp"

#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/element_id_text.hpp"
#include "orsolt-ui/popover/popover.hpp"
#include "orsolt-ui/root/root.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// What a dropdown keeps from frame to frame under its popover's id. The popover keeps one
// content view for all its openings, so the menu's hold lives here: made in the first frame of
// an opening, with the menu the builder of the wrapper drawn in that frame fills, and dropped when
// the popover closes. Every such menu takes the keys through the one focus handle given to the
// popover as its content's.
struct DropdownMenuCell {
    std::shared_ptr<const PopupMenuBuilder> builder;
    std::uint64_t menu_id = 0;
    std::shared_ptr<PopupMenuNavigation> navigation;
    kui::FocusHandle focus;
    // What held the focus before the popover opened.
    kui::WeakFocusHandle before;
    // The owner's handler of the latest wrapper, and what it was last told.
    std::shared_ptr<const std::function<void(bool)>> on_open_change;
    bool told_open = false;
};

using Cell = std::shared_ptr<DropdownMenuCell>;

// The hold of one opening: closing the menu as a whole (a chosen entry, escape, a press outside
// it, the focus gone elsewhere) closes the popover.
std::shared_ptr<PopupMenuNavigation> menu_hold(const DropdownMenuCell& cell,
                                               const kui::WeakEntity<PopoverState>& popover) {
    auto hold = std::make_shared<PopupMenuNavigation>();
    hold->focus = cell.focus;
    hold->close = [popover](kui::Window& w, kui::App& a) {
        (void)a.update(popover,
                       [&](PopoverState& s, kui::Context<PopoverState>& cx) { s.dismiss(w, cx); });
    };
    return hold;
}

// The popover's content view: the menu of the current opening.
struct DropdownMenuContent {
    Cell cell;
    kui::WeakEntity<PopoverState> popover;

    kui::AnyElement render(kui::Window& window, kui::Context<DropdownMenuContent>& cx) {
        if (!cell->navigation) {
            // No wrapper drew the trigger of a shown menu this frame: nothing to fill it from.
            if (!cell->builder)
                return kui::into_any(kui::div());
            cell->navigation = menu_hold(*cell, popover);
            (void)held_menu(cell->navigation, *cell->builder, cell->menu_id, window, cx.app());
        }
        std::optional<kui::Div> surface = closing_menu_surface(cell->navigation, window, cx.app());
        return surface ? kui::into_any(std::move(*surface)) : kui::into_any(kui::div());
    }
};

PopoverContentBuilder menu_content(const Cell& cell, const kui::WeakEntity<PopoverState>& popover) {
    return [cell, popover](kui::Window&, kui::App& app) {
        return PopoverContent{
            kui::to_any_view(app.new_entity_with(DropdownMenuContent{cell, popover})), cell->focus};
    };
}

// Closing releases the menu; an entry that opened a dialog has made the dialog save the menu's
// focus, which is handed on to what held the focus before, so that closing the dialog does not
// give the keys to a menu that is gone.
PopoverOpenChange menu_open_change(const Cell& cell, const kui::WeakEntity<PopoverState>& popover) {
    return [cell, popover](bool open, kui::Window& window, kui::App& app) {
        if (open) {
            const std::optional<kui::Entity<PopoverState>> state = popover.upgrade();
            const std::optional<kui::FocusHandle> saved =
                state ? app.read(*state).saved_focus : std::nullopt;
            cell->before = saved ? saved->downgrade() : kui::WeakFocusHandle();
        } else {
            cell->navigation.reset();
            cell->builder.reset();
            Root::hand_on_saved_focus(window, app, cell->focus.id(), cell->before);
        }
        // The trigger's press on an open menu closes it twice (the press outside it, then the
        // trigger's own): the owner hears it once.
        if (cell->told_open == open)
            return;
        cell->told_open = open;
        if (cell->on_open_change)
            (*cell->on_open_change)(open);
    };
}

// Enter or Space on a focused trigger is a click without a press: it opens the menu. A pointer's
// click follows the press that has already toggled it.
kui::ClickHandler keyboard_toggle(const kui::WeakEntity<PopoverState>& popover) {
    return [popover](const kui::ClickEvent& e, kui::Window& w, kui::App& a) {
        if (!e.is_keyboard())
            return;
        (void)a.update(popover, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
            s.toggle_open(w, cx);
        });
        w.refresh();
    };
}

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
    const kui::SharedString id = popover_id();
    const kui::Entity<PopoverState> state = Popover::state(id, window, app);
    const Cell cell = window.element_state<Cell>(
        kui::ElementId(id), [] { return std::make_shared<DropdownMenuCell>(); });
    // The builder is kept only while the menu is shown: what it holds (an outing, a lap) must not
    // outlive the view that drew the trigger.
    cell->builder = app.read(state).open ? builder_ : nullptr;
    cell->menu_id = id_.hash();
    cell->on_open_change = on_open_change_;
    // The menu closes itself on a press outside it. The panel cannot judge one: the menu keeps
    // presses from what lies beneath it, the panel around it too, and so do its submenus drawn
    // beside the panel.
    Popover popover = Popover(id)
                          .anchor(anchor_)
                          .close_on_outside_press(false)
                          .content(menu_content(cell, state.downgrade()))
                          .on_open_change(menu_open_change(cell, state.downgrade()));
    if (trigger_)
        (void)std::move(popover).trigger(
            std::move(*trigger_).on_click(keyboard_toggle(state.downgrade())));
    else
        (void)std::move(popover).trigger(
            kui::into_any(std::move(drawn_trigger_->on_click(keyboard_toggle(state.downgrade())))));
    return std::move(popover).render_wrapper(window, app);
}

DropdownMenuPopover Button::dropdown_menu(
    kui::Corner anchor, std::function<PopupMenu(PopupMenu, kui::Window&, kui::App&)> builder) && {
    kui::StyleRefinement style = style_;
    const kui::ElementId id = id_;
    return DropdownMenuPopover::make(id, anchor, std::move(*this), std::move(builder))
        .set_style(std::move(style));
}

}  // namespace orsolt::ui
