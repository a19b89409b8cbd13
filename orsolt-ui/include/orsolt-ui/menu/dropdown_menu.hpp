#pragma once
// A button that opens a popup menu under it. The wrapper's id is "dropdown-menu:" and the debug
// text of the button's id, so a window keeps one open state per button id; the menu is drawn under
// "popover:" and that id. Pressing the button opens the menu (its builder fills it anew every
// frame) and takes the keyboard focus; a second press, a press outside the menu, Escape or a
// chosen entry closes it and gives the focus back. While open it counts among the kit's open
// popups.

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/style.hpp"

#include <memory>
#include <string>

namespace orsolt::ui {

class DropdownMenuPopover {
  public:
    // A wrapper named after `id`, with an empty style; the builder's captured state moves into a
    // shared cell.
    static DropdownMenuPopover make(const kui::ElementId& id, kui::Corner anchor, Button trigger,
                                    PopupMenuBuilder builder);

    // Replaces the wrapper's style refinement; what is drawn keeps the trigger's own style.
    DropdownMenuPopover set_style(kui::StyleRefinement style) &&;

    const kui::ElementId& id() const { return id_; }
    const kui::StyleRefinement& style() const { return style_; }
    kui::Corner anchor() const { return anchor_; }
    const Button& trigger() const { return trigger_; }
    // The id under which the open menu is drawn and its open state kept.
    kui::SharedString popover_id() const;

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    DropdownMenuPopover(kui::ElementId id, kui::Corner anchor, Button trigger,
                        std::shared_ptr<const PopupMenuBuilder> builder)
        : id_(std::move(id)),
          anchor_(anchor),
          trigger_(std::move(trigger)),
          builder_(std::move(builder)) {}

    kui::ElementId id_;
    kui::StyleRefinement style_;
    kui::Corner anchor_ = kui::Corner::top_left;
    Button trigger_;
    std::shared_ptr<const PopupMenuBuilder> builder_;
};

}  // namespace orsolt::ui
