#include "kelvanor-desk-model/traces/blank_trace_reason.hpp"

#include <vector>

#include "kelvanor-desk-model/traces/display_unit.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk::traces {
namespace {

// Computed from the lap's place on a track outline, so a lap timed without a track has none.
bool needs_track_geometry(const telemetry::scripting::Channel& channel) {
    const auto* computed = channel.unsmoothed().computed();
    return computed && (*computed == telemetry::scripting::ComputedChannel::TrackDistance ||
                        *computed == telemetry::scripting::ComputedChannel::LateralOffset);
}

std::string for_channel(const telemetry::scripting::Channel& channel, std::string_view reason) {
    return channel.label() + ": " + std::string(reason);
}

// The first required channel input of a script channel that has neither a binding nor a
// default, as the script's own input check refuses it; none while the script is unread.
std::optional<std::string> unbound_input_reason(const telemetry::scripting::Channel& channel) {
    const auto* math = channel.unsmoothed().math();
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    if (scripted == nullptr)
        return std::nullopt;
    const auto unbound = scripted->unbound_required_inputs();
    if (!unbound || unbound->empty())
        return std::nullopt;
    return for_channel(channel, "Bind channel '" + unbound->front() + "' or declare a default");
}

}  // namespace

std::optional<std::string> blank_trace_reason(const ChannelTrace& trace, bool on_lap_axis) {
    if (!trace.channel())
        return std::string(no_channel_text);
    const telemetry::scripting::Channel& channel = *trace.channel();
    const std::vector<TraceLap> laps = trace.drawn_laps();
    if (laps.empty())
        return std::nullopt;
    // Measured against the reference lap, the channel has nothing to draw until one is chosen,
    // whatever the laps' files hold.
    if (channel.requires_reference_lap() && !trace.environment().reference_lap())
        return for_channel(channel, reference_lap_required_text);
    // A script with a required input left unbound cannot run on any lap.
    if (auto unbound = unbound_input_reason(channel))
        return unbound;
    // A math channel declares no unit to look for in the files; its script's other failures are
    // told where the script is edited.
    if (channel.unsmoothed().math())
        return std::nullopt;
    bool any_track = false;
    bool any_holds_it = false;
    for (const TraceLap& lap : laps) {
        const auto data = trace.environment().read_lap(lap);
        if (!data || !data->view)
            return std::nullopt;  // still loading: it may yet draw
        any_track = any_track || data->view->track() != nullptr;
        any_holds_it = any_holds_it || channel_quantity(channel, *data->view).has_value();
    }
    if (on_lap_axis && !any_track &&
        trace.environment().x_axis() == telemetry::LapAxis::TrackDistance)
        return std::string(no_track_distance_text);
    if (needs_track_geometry(channel))
        return any_track ? std::nullopt
                         : std::optional(for_channel(channel, track_geometry_required_text));
    return any_holds_it ? std::nullopt
                        : std::optional(for_channel(channel, channel_unavailable_text));
}

// Every reason but the missing track distance is about the channel itself (that one is about the
// axis the laps are drawn against), so the channel is unavailable exactly when one is given.
TraceChannelState ChannelTrace::channel_state() const {
    return blank_trace_reason(*this, false) ? TraceChannelState::unavailable
                                            : TraceChannelState::available;
}

}  // namespace kelvanor::desk::traces
