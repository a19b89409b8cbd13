#pragma once
// The editor's "Ln {line}, Col {column}": where the caret of the script's text input is, both
// counted from 1 and the column in characters. A view of its own that follows the input, so a
// caret move redraws this text alone.

#include <string>

#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk {

std::string cursor_status_text(const orsolt::ui::InputState& input);

struct CursorStatus {
    kui::Entity<orsolt::ui::InputState> input;
    kui::Subscription input_changes{};

    static kui::Entity<CursorStatus> follow(const kui::Entity<orsolt::ui::InputState>& input,
                                            kui::App& app);
    kui::AnyElement render(kui::Window& window, kui::Context<CursorStatus>& cx);
};

}  // namespace kelvanor::desk
