#pragma once
// One titled group of controls in a side panel. In the normal layout the title sits in a header
// row beside an optional action, above a row of the controls; in the compact layout (the narrow
// collapsed files strip) the title is a caption over a column of the controls, the column centred
// as a whole and its controls lined up at one edge, on its own surface with a rule above it, and
// the action is left out (there is no room for it).

#include <optional>
#include <string>
#include <vector>

#include "ui-framework/element.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

struct PanelSection {
    std::vector<kui::AnyElement> children{};  // the group's controls, in display order
    std::string title{};
    std::optional<kui::AnyElement> action{};  // beside the title, in the normal layout only

    // Consumes the section.
    kui::AnyElement render(bool compact, kui::App& app) &&;
};

}  // namespace kelvanor::desk
