#pragma once
// The scrollbar of a multi-line input: the kit's scrollbar over the input's box, fed by the
// input state's own scroll offset and content size (the text element keeps both), vertical
// only while lines wrap. Dragging its thumb or clicking its track scrolls the state.

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/scroll/scrollbar.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"

namespace orsolt::ui {

Scrollbar editor_scrollbar(const kui::Entity<InputState>& state, kui::App& app);

}  // namespace orsolt::ui
