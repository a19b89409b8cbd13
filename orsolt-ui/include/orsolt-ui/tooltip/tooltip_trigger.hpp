#pragma once
// How a kit element gets a tooltip through its window's tooltip overlay: the pointer entering the
// element asks the overlay to show it, leaving asks it to hide, and a left press hides it at once.
// A window whose root is not the kit's shows none.

#include "orsolt-ui/tooltip/tooltip_overlay.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/shared_string.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orsolt::ui {

// A control's tooltip: a caller-built one, or a text with the key binding of an action.
struct TooltipSpec {
    std::optional<kui::SharedString> text;
    std::optional<std::string> action;
    std::optional<std::string> key_context;             // only meaningful with `action`
    std::shared_ptr<const TooltipViewBuilder> builder;  // when set, text and action are unused
};

// The element with this tooltip attached; unchanged when the tooltip has neither a builder
// nor a text.
kui::Div attach_tooltip(kui::Div element, const TooltipSpec& spec);
// The element showing the tooltip `builder` makes, anchored at its latest laid-out bounds. Its
// hover listener is replaced.
kui::Div tooltip_with_builder(kui::Div element, std::shared_ptr<const TooltipViewBuilder> builder);

}  // namespace orsolt::ui
