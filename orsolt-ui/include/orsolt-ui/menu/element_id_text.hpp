#pragma once
// Element ids written with their kind, for the ids of the wrappers that menus keep their state
// under.

#include "ui-framework/element_id.hpp"

#include <string>

namespace orsolt::ui {

// The kind and value of an id, as `Name("x")`, `Integer(3)` or `NamedInteger("row", 3)`: unlike
// the plain text of an id, two ids of different kinds never read the same.
std::string element_id_debug_text(const kui::ElementId& id);

}  // namespace orsolt::ui
