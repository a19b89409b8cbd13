#pragma once
// The row of channel controls that the widgets' settings panels show for each channel they
// hold: the channel select (`<prefix>-channel`), the display unit select
// (`<prefix>-display-unit-<channel text>`: "Use global", then every unit of the channel's
// quantity in the unit order; only "Use global" while no drawn lap knows the quantity), the
// smoothness slider (`<prefix>-smoothness-<channel text>`, 0 to 1 in steps of 0.01, handing over
// every value a drag passes, a key step's value once) and, for a scripted math channel with channel
// inputs, the arguments editor (`<prefix>-args`). The channel text is "none" without a channel and
// else names the channel, so choosing another channel gives the unit select and the slider fresh
// states read from the new channel.
//
// Each control calls the panel's setter for the row's channel; the panel binds the setters to
// its widget and the channel's index. The panel places the controls in its own form rows.

#include <functional>
#include <optional>
#include <string>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk/components/settings_form/channel_fields.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

struct ChannelRowSetters {
    std::function<void(std::optional<telemetry::scripting::Channel>, kui::App&)> channel;
    // None for "Use global".
    std::function<void(std::optional<telemetry::ConcreteUnit>, kui::App&)> display_unit;
    std::function<void(double, kui::App&)> smoothness;
    // None removes the argument's binding.
    std::function<void(const std::string&, std::optional<telemetry::scripting::ScriptArgBinding>,
                       kui::App&)>
        argument;
};

// An edit of a channel's saved form, which the panel applies to its widget.
using ChannelRecordEdit =
    std::function<void(application::records::plot::PersistedTelemetryPlotChannel&)>;
using ChannelRecordEditor = std::function<void(const ChannelRecordEdit& change, kui::App& app)>;

// Setters for a panel whose widget takes the channel's saved form whole: another channel
// (the same one changes nothing) drops the display unit chosen for the old one.
ChannelRowSetters record_setters(ChannelRecordEditor edit);

// The text the controls' ids carry for the channel.
std::string channel_id_text(const std::optional<telemetry::scripting::Channel>& channel);

settings_form::ChannelFieldSet channel_settings_row(
    const std::string& prefix,
    const application::records::plot::PersistedTelemetryPlotChannel& record,
    std::optional<telemetry::CanonicalUnit> quantity, ChannelRowSetters setters,
    kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
