#pragma once
// The header row of a page widget: its title and its action buttons, fitted to the width it
// gets. Wide enough, every action is a button; narrower (below 36 px per action plus 96 px), the
// actions fold into one "Widget actions" menu button; below 72 px neither title nor actions
// show. The actions stay hidden until the pointer is over the widget (its root carries the hover
// group "telemetry-widget"), the header or the extra hover group, unless they are always shown.
// A floating header lies over the widget's content and shows its translucent background and its
// title only together with the actions.
//
// Built anew every frame; the last painted width, a pending press and the hover flag live in
// the window's element state under the header's id, so a width change shows one frame late.

#include <optional>
#include <string>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/shared_string.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

struct HeaderAction {
    std::string label;
    // The command's name without its key binding, for a label that carries one: the button's
    // accessible name, while its tooltip and menu entry show the binding.
    std::optional<std::string> plain_label{};
    kui::SharedString icon;
    kui::ClickHandler on_click;
    bool first_group = false;
    // A switch that is on: its button is drawn selected and its menu item checked.
    bool toggled = false;
};

// One item as the header shows it: the kit's icon button "widget-action" at its position among
// the shown items, its label as tooltip and its plain label (else its label) as its name, drawn
// selected while toggled, filling a 32 px square tile "widget-action-hover" that takes the hover
// colour under the pointer.
kui::AnyElement render_header_item_button(const HeaderAction& action, std::size_t index,
                                          kui::Window& window, kui::App& app);

enum class HeaderWidthClass { full, compact, tiny };

// From the last painted width in window pixels and the window's root size; a width that is not
// a number is tiny.
HeaderWidthClass header_width_class(float width_px, float root_size_px, std::size_t actions);

struct ResponsiveWidgetHeader {
    kui::ElementId id;
    kui::SharedString title;
    std::optional<kui::AnyElement> leading{};
    std::vector<HeaderAction> actions{};
    std::optional<kui::SharedString> hover_group{};
    bool floating = false;
    bool always_show_actions = false;
    // Drawn in its active look (the selected colour behind it, reported selected) while the
    // page's settings edit this widget or the widget is being dragged.
    bool active = false;
    // The widget's focus handle: the header tracks it and a press in the header focuses it.
    std::optional<kui::FocusHandle> focus{};

    // The header with `handle` in place of the focus handle it held.
    ResponsiveWidgetHeader track_focus(const kui::FocusHandle& handle) &&;
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace kelvanor::desk
