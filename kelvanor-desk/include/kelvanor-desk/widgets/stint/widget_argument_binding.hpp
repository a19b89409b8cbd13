#pragma once
// A script argument bound anew in a widget's settings. The settings' argument component calls
// the change handler the settings installed with it; the handler applies the binding to the
// widget inside an update of the widget's entity, so a widget that has gone takes nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::widgets {

// What the handler captured when the settings built the component.
struct ArgumentBindingHandler {
    // Not zero: the handler takes no binding at all.
    std::uint64_t guard = 0;
    // The widget channel (its flat index) whose script arguments the component shows.
    std::size_t channel = 0;
};

// What the component delivers: the argument and its new binding (none: unbound).
struct ArgumentBindingChange {
    std::string argument;
    std::optional<telemetry::scripting::ScriptArgBinding> binding;
};

// The channel takes the binding (its trace loads again only when its arguments change), the
// widget reads its laps again with its lookup tables emptied, and the windows redraw. With a
// guard, or when the channel has gone, the delivered binding is dropped and nothing changes.
void apply_widget_argument_binding(StintView& widget, const ArgumentBindingHandler& handler,
                                   ArgumentBindingChange change, kui::Context<StintView>& cx);

}  // namespace kelvanor::desk::widgets
