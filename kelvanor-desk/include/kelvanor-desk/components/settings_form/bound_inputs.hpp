#pragma once
// The Min and Max inputs of a range in a settings view. A change of either input reads both, so
// a bound typed while it was out of order with the other is taken once the other makes room.

#include <functional>
#include <string>

#include "kelvanor-desk/components/settings_form/bound_text.hpp"
#include "ui-framework/entity.hpp"

namespace orsolt::ui {
class InputState;
}
namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk::settings_form {

struct BoundInputs {
    kui::Entity<orsolt::ui::InputState> minimum;
    kui::Entity<orsolt::ui::InputState> maximum;
};

using BoundsHandler =
    std::function<void(const BoundText& minimum, const BoundText& maximum, kui::App& app)>;

// Both inputs show "Auto" while empty; `handler` hears of every text change for as long as the
// inputs live.
BoundInputs subscribed_bound_inputs(std::string minimum_text, std::string maximum_text,
                                    kui::Window& window, kui::App& app, BoundsHandler handler);

// Writes a typed bound into a range's flag and value: automatic keeps the stored value, a number
// replaces it, and a text that does not read changes neither.
void take_typed_bound(const BoundText& bound, bool& automatic, double& value);

}  // namespace kelvanor::desk::settings_form
