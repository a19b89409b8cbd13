#pragma once
// A small square button with a close icon, a tooltip and a hover highlight: the remove button of
// a form row (its id is the row's id followed by "-remove").

#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/interactivity.hpp"

#include <string>

namespace kelvanor::desk {

kui::AnyElement compact_close_tile(kui::ElementId id, std::string tooltip,
                                   kui::ClickHandler on_click, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
