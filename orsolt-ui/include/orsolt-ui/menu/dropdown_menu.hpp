#pragma once
// A button that opens a popup menu under it, drawn in a popover. The wrapper's id is
// "dropdown-menu:" and the debug text of the button's id; the popover's is "popover:" and that id,
// so a window keeps one open state per button id. Pressing the button (or Enter on it) opens the
// menu, which its builder fills in the first frame it is shown, and the menu takes the keyboard
// focus; a second press, a press outside the menu, Escape, a chosen entry or the focus moving
// elsewhere closes it and gives the focus back. While open it counts among the kit's open popups.

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/style.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orsolt::ui {

class DropdownMenuPopover {
  public:
    // A wrapper named after `id`, with an empty style; the builder's captured state moves into a
    // shared cell.
    static DropdownMenuPopover make(const kui::ElementId& id, kui::Corner anchor, Button trigger,
                                    PopupMenuBuilder builder);
    // The same over a trigger the owner drew itself (a styled element with its own id); a press
    // on it opens the menu.
    static DropdownMenuPopover make(const kui::ElementId& id, kui::Corner anchor, kui::Div trigger,
                                    PopupMenuBuilder builder);

    // Replaces the wrapper's style refinement; what is drawn keeps the trigger's own style.
    DropdownMenuPopover set_style(kui::StyleRefinement style) &&;
    // Told true when the menu opens and false when it closes, so an owner that shows the trigger
    // only at times can keep it shown while its menu is open.
    DropdownMenuPopover on_open_change(std::function<void(bool)> handler) &&;

    const kui::ElementId& id() const { return id_; }
    const kui::StyleRefinement& style() const { return style_; }
    kui::Corner anchor() const { return anchor_; }
    // The trigger button; a wrapper over a drawn trigger has none.
    const Button& trigger() const { return *trigger_; }
    // The id under which the open menu is drawn and its open state kept.
    kui::SharedString popover_id() const;

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    DropdownMenuPopover(kui::ElementId id, kui::Corner anchor,
                        std::shared_ptr<const PopupMenuBuilder> builder)
        : id_(std::move(id)), anchor_(anchor), builder_(std::move(builder)) {}

    kui::ElementId id_;
    kui::StyleRefinement style_;
    kui::Corner anchor_ = kui::Corner::top_left;
    std::optional<Button> trigger_;
    std::optional<kui::Div> drawn_trigger_;
    std::shared_ptr<const PopupMenuBuilder> builder_;
    std::shared_ptr<const std::function<void(bool)>> on_open_change_;
};

}  // namespace orsolt::ui
