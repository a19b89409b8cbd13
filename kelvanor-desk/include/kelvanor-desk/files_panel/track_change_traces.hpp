#pragma once
// The channel traces' side of a track change. The new laps exist before they are installed, but
// no trace can find them yet: a trace reads its laps through the selection and the enabled
// outings. So the change hands every trace its new laps as prepared data (the selection carried
// over, its reference, and the laps of the enabled outings) and rebuilds each trace against them
// in bounded steps while the old traces stay on screen; the commit then swaps the rebuilt traces
// in with the new laps.

#include <cstdint>
#include <expected>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/traces/reload/channel_context_preparation.hpp"
#include "kelvanor-desk/files_panel/track_selection_carry.hpp"

namespace kelvanor::desk {

// The laps the traces will follow once the change is installed.
struct PendingTraceLaps {
    std::optional<traces::TraceLap> reference{};
    traces::SharedLaps selected{};
    // Every lap of the enabled outings, in panel order.
    traces::SharedLaps available{};
    // The data of every new lap, by identity.
    traces::PreparedChannelContext data{};
    // Every lap listed above, by identity: one without data is checked through it at each step.
    std::shared_ptr<const std::unordered_map<std::uint64_t, LapHandle>> handles{};
};

// `outings` holds every loaded outing as the change leaves it; `panel_order` the panel's outings.
PendingTraceLaps pending_trace_laps(const std::vector<ReplacementOuting>& outings,
                                    const std::vector<kui::Entity<LoadedOuting>>& panel_order,
                                    const CarriedSelection& carried, const kui::App& app);

// Starts rebuilding every channel trace of the open views against the pending laps.
std::expected<traces::ChannelContextPreparation, application::ApplicationError>
begin_track_change_traces(const PendingTraceLaps& laps, kui::App& app);

}  // namespace kelvanor::desk
