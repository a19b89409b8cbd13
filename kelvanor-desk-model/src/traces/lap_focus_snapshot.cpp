/*
 * Builds lap focus snapshots: a trace hands out a copy of its own focus when its channel uses a
 * reference and is not unavailable, and otherwise that of its environment, in both cases stamped
 * with the trace's x axis mode.
 */
#include "kelvanor-desk-model/traces/lap_focus_snapshot.hpp"

#include "kelvanor-desk-model/traces/channel_trace.hpp"

namespace kelvanor::desk::traces {

FocusedLap focused_lap(TraceLap lap, LapAlignment span) {
    // The low 32 bits come first, the high ones second.
    return {.identity_first = static_cast<std::uint32_t>(lap.identity),
            .identity_second = static_cast<std::uint32_t>(lap.identity >> 32),
            .source = lap,
            .span = span};
}

LapFocusSnapshot TraceEnvironment::lap_focus() const {
    return {};
}

LapFocusSnapshot focus_copy(const LapFocusSnapshot& focus, std::uint8_t mode) {
    // With no lap in focus only the mode is carried over; the other fields take their defaults.
    if (focus.kind == LapFocusKind::none)
        return {.kind = LapFocusKind::none, .mode = mode};
    LapFocusSnapshot copy = focus;
    copy.mode = mode;
    return copy;
}

LapFocusSnapshot ChannelTrace::page_gate_snapshot() const {
    const auto mode = static_cast<std::uint8_t>(x_axis_);
    if (channel_ && channel_->uses_reference() && channel_state() != TraceChannelState::unavailable)
        return focus_copy(lap_focus_, mode);
    return focus_copy(environment_->lap_focus(), mode);
}

}  // namespace kelvanor::desk::traces
