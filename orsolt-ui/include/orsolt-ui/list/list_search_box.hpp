#pragma once
// The list's search box: the kit's text input on the list's query state, without a field of its
// own, offering its clear button and magnifier.

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/element.hpp"

namespace orsolt::ui {

kui::AnyElement list_search_box(const kui::Entity<InputState>& query, SizeStep size,
                                kui::Window& window, kui::App& app);

}  // namespace orsolt::ui
