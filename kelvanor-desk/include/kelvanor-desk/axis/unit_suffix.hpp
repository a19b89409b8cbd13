#pragma once
// The unit written after a value field of the axis settings (Min, Max, Grid step and the
// reference line values): the symbol of the unit the axis shows, muted, or nothing at all when
// the axis shows no unit. A bound field shows it inside the end of its input.

#include <memory>
#include <optional>
#include <string>

#include "orsolt-ui/input/input_element.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/shared_string.hpp"

namespace kelvanor::desk::axis {

// None for an absent or empty text.
std::optional<kui::AnyElement> unit_suffix(const std::optional<kui::SharedString>& unit);

// The same as the suffix an input draws inside its end; none for an absent or empty text.
std::shared_ptr<const orsolt::ui::ElementBuilder> unit_suffix_builder(
    const std::optional<kui::SharedString>& unit);

// A bound's input, with the unit the channel is shown in inside its end when it has one, and
// the danger border while its text does not read.
kui::AnyElement bound_control(const kui::Entity<orsolt::ui::InputState>& input, bool valid,
                              const std::string& unit, kui::Window& window, kui::App& app);

// The symbol of the unit the axis shows; none when it shows no unit.
std::optional<kui::SharedString> unit_label(std::optional<telemetry::ConcreteUnit> display_unit);

}  // namespace kelvanor::desk::axis
