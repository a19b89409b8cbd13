#pragma once
// The kit's number field: a step-down button, the text input and a step-up button over one input
// state. It keeps the state's number mask, shows the value to accessibility as a spin button,
// steps on the "up" and "down" keys and on its buttons, and draws its field chrome in the input
// colours of its visual state (disabled, error, focus or normal).

#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/style.hpp"

#include <memory>

namespace orsolt::ui {

class NumberInput {
  public:
    explicit NumberInput(kui::Entity<InputState> state) : state(std::move(state)) {}

    kui::StyleRefinement style;
    SizeStep size = SizeStep::medium();
    kui::Entity<InputState> state;
    std::shared_ptr<const ElementBuilder> prefix;
    std::shared_ptr<const ElementBuilder> suffix;
    bool chrome = true;
    bool disabled = false;
    bool invalid = false;

    kui::Div render(kui::Window& window, kui::App& app) &&;
};

enum class FieldLook { normal, focus, error, disabled };

// The row's height in pixels for a size at the window's rem size.
float number_input_height(SizeStep size, float rem_size);

}  // namespace orsolt::ui
