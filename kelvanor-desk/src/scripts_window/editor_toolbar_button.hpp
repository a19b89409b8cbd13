#pragma once
// The script editor's compact icon buttons: a square of the design's compact glyph size, named
// for assistive technology by what it does, with its tooltip.

#include <string>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/interactivity.hpp"

namespace kelvanor::desk {

struct EditorToolbarButton {
    std::string id;
    std::string icon;  // "icons/<name>.svg"
    std::string name;
    std::string tooltip;
    kui::ClickHandler on_click;
    bool disabled = false;
    bool selected = false;
};

kui::AnyElement editor_toolbar_button(EditorToolbarButton button);

// The toolbar's actions on one rounded panel-coloured bar, a thin divider line between groups;
// empty groups are left out with their divider.
kui::AnyElement editor_toolbar_actions(std::vector<std::vector<kui::AnyElement>> groups);

}  // namespace kelvanor::desk
