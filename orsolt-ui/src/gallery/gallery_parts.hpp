#pragma once
// Small pieces the gallery's sample renderers share: a text in a type role, and the labelled
// trigger that opens or runs a sample, reachable with the mouse and, through its focus handle,
// with Tab and Enter or Space.

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/shared_string.hpp"

#include <optional>

namespace orsolt::ui {

kui::Div gallery_role_text(kui::SharedString text, design::TypeRole role);

// A button-shaped trigger in the secondary button colours with their hover and pressed looks.
// With a focus handle it is a tab stop, shows the focus ring while focused, and Enter or Space
// runs its click handler.
kui::Div gallery_trigger(kui::ElementId id, kui::SharedString label, kui::ClickHandler on_click,
                         const std::optional<kui::FocusHandle>& focus = std::nullopt,
                         kui::Window* window = nullptr, kui::App* app = nullptr,
                         bool selected = false);

// A focus handle that Tab stops at.
kui::FocusHandle gallery_tab_stop();

}  // namespace orsolt::ui
