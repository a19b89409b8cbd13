#pragma once
// The row of a kit menu: the menu fills in its content and flags, the row supplies its layout,
// colours, hover and selected looks and its click and hover wiring.

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orsolt::ui {

class MenuItemElement {
  public:
    // A row with the integer id `index`, lit up by the hover group `group_name`.
    static MenuItemElement make(std::uint64_t index, kui::SharedString group_name);

    kui::StyleRefinement style;
    kui::ElementId id;
    kui::SharedString group_name;
    std::optional<kui::SharedString> group;
    kui::ClickHandler on_click;
    kui::HoverHandler on_hover;
    std::vector<kui::AnyElement> children;
    bool disabled = false;
    bool danger = false;
    bool selected = false;

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    explicit MenuItemElement(kui::ElementId row_id) : id(std::move(row_id)) {}
};

}  // namespace orsolt::ui
