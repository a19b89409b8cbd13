#pragma once
// The display unit, smoothness and channel argument fields of a widget channel in a settings view:
// "Display unit" chooses "Use global" (the unit settings decide) or a unit of the channel's
// quantity (only "Use global" while no drawn lap knows the quantity); "Smoothness" is a slider from
// 0 to 1 in steps of 0.01 that hands its value over when the drag ends; "Channel arguments" binds
// the channel inputs of a math channel's script. Each change is an edit of the channel's saved
// form, which the owning view applies to its widget.

#include <functional>
#include <optional>
#include <string>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

using ChannelStyleEdit = std::function<void(
    const std::function<void(application::records::plot::PersistedTelemetryPlotChannel&)>& edit,
    kui::App& app)>;

// Fields under `prefix`-unit (numbered by the quantity) and `prefix`-smoothness.
kui::AnyElement display_unit_field(
    const application::records::plot::PersistedTelemetryPlotChannel& channel,
    std::optional<telemetry::CanonicalUnit> quantity, const std::string& prefix,
    ChannelStyleEdit edit, kui::Window& window, kui::App& app);
// The channel bound to each channel input of the channel's script ("Not bound" while none is),
// under `prefix`-args; none for a channel that no script with channel inputs computes.
std::optional<kui::Div> channel_arguments_field(
    const application::records::plot::PersistedTelemetryPlotChannel& channel,
    const std::string& prefix, ChannelStyleEdit edit, kui::Window& window, kui::App& app);
kui::AnyElement smoothness_field(
    const application::records::plot::PersistedTelemetryPlotChannel& channel,
    const std::string& prefix, ChannelStyleEdit edit, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
