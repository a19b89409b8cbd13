#pragma once
// The two builders every select and combobox draws with: the field box that frames the closed
// picker, and the popup panel that holds its list below the field. Both build one frame's
// elements from the values given; the field box only records where it was laid out.

#include "orsolt-ui/list/list.hpp"
#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/shared_string.hpp"

#include <functional>
#include <optional>

namespace orsolt::ui {

// The popup list's greatest height unless the owner sets one: 20 rem.
inline constexpr float picker_menu_max_height_rems = 20;

using PickerClickHandler = std::function<void(const kui::ClickEvent&, kui::Window&, kui::App&)>;
using PickerPressHandler = std::function<void(const kui::MouseDownEvent&, kui::Window&, kui::App&)>;
// Told the field box's bounds after every layout; it must not ask for a redraw.
using BoundsRecorder = std::function<void(kui::Bounds, kui::App&)>;

struct FieldBoxOptions {
    bool disabled = false;
    bool appearance = true;
    SizeStep size;
    bool multi_line = false;  // the chip layout: grows with its content
    kui::StyleRefinement style = {};
    kui::Hsla background = {};
    kui::Hsla foreground = {};
    bool outline_visible = false;
    // The theme's switch for field shadows: a faint shadow under an enabled, filled field.
    bool field_shadow = false;
    PickerClickHandler on_click = nullptr;  // none: the box takes no click
    BoundsRecorder record_bounds = nullptr;
};

// The field's height for a size: the pixels given, "compact_tile" for the smallest named size,
// "control" for every other.
kui::Length field_box_height(SizeStep size);
kui::Div render_field_box(FieldBoxOptions options, kui::AnyElement content);

struct PopupPanelOptions {
    std::optional<kui::Length> menu_width;  // none: the field's width plus 2/14 of the root size
    kui::Bounds field_bounds = {};
    std::optional<kui::AnyElement> footer = std::nullopt;
    // Told of a press outside the panel in the capture phase; the press goes on to what it
    // lands on unless the listener stops it.
    PickerPressHandler on_outside_press = nullptr;
};

// The panel around an already built list element, anchored below the field and drawn above the
// regular content, kept 8/14 of the root size inside the window.
kui::AnyElement render_popup_panel(kui::AnyElement list, PopupPanelOptions options,
                                   kui::Window& window);

// The list element a popup panel holds, with the picker's settings.
template <class D>
List<D> popup_list(const kui::Entity<ListState<D>>& list,
                   const std::optional<kui::SharedString>& search_placeholder, SizeStep size,
                   kui::Length max_height, kui::Window& window);

}  // namespace orsolt::ui

#include "orsolt-ui/design/token_lookups.hpp"

namespace orsolt::ui {

template <class D>
List<D> popup_list(const kui::Entity<ListState<D>>& list,
                   const std::optional<kui::SharedString>& search_placeholder, SizeStep size,
                   kui::Length max_height, kui::Window& window) {
    List<D> element(list);
    if (search_placeholder)
        element.search_placeholder(*search_placeholder);
    float pad = design::design_geometry("menu_padding") * window.rem_size();
    element.size(size);
    element.max_h(max_height).p(kui::px(pad));
    return element;
}

}  // namespace orsolt::ui
