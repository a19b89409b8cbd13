#pragma once
// The channel traces' side of resuming following. The planned live laps are not in the selection
// yet, so no trace can read them: the resume hands every trace that draws the selection its
// planned laps, the live ones read from their frozen copies (at the revision each had when it was
// gathered, placed at its planned offsets), and rebuilds those traces against them in bounded
// steps while the old traces stay on screen. The resume's commit swaps the rebuilt traces in
// together with the new selection.

#include <expected>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/traces/reload/channel_context_preparation.hpp"
#include "kelvanor-desk/files_panel/live_context_preparation.hpp"
#include "kelvanor-desk/live_telemetry/follow_inputs.hpp"

namespace kelvanor::desk::live_telemetry {

// `frozen` holds one prepared source per live source of `inputs`, in order, each with that
// source's laps in order (the resume checked it against what it asked for).
traces::PreparedChannelContext frozen_channel_context(
    const std::vector<SelectedLapEntry>& planned, const FollowInputs& inputs,
    const std::vector<desk::PreparedLiveSource>& frozen);

// Starts rebuilding the traces that draw the selection against the planned entries and the
// reference; a lap outside `prepared` is checked as a lap of a new context before it is read.
std::expected<traces::ChannelContextPreparation, application::ApplicationError>
begin_follow_channels(const std::vector<SelectedLapEntry>& planned,
                      const std::optional<LapHandle>& reference,
                      traces::PreparedChannelContext prepared, kui::App& app);

}  // namespace kelvanor::desk::live_telemetry
