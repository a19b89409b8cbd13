#pragma once
// The scrollbar of a multi-line input: the kit's scrollbar over the input's box, fed by the
// input state's own scroll offset and content size (the text element keeps both), vertical
// only while lines wrap. Dragging its thumb or clicking its track scrolls the state. Its area is
// the box inside the border from the text's left edge (past the line numbers, when there are
// any) to the box's right edge, over the paddings of the text.

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/scroll/scrollbar.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/entity.hpp"

namespace orsolt::ui {

kui::Div editor_scrollbar(const kui::Entity<InputState>& state, const kui::Window& window,
                          kui::App& app);

}  // namespace orsolt::ui
