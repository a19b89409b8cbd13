/*
 * Sets up the traces' part of a live follow from the planned laps. frozen_channel_context maps
 * each frozen live lap's id to its data, the revision noted when the inputs were gathered and its
 * planned offsets. begin_follow_channels then passes that map on with the planned laps, the
 * optional reference and a check that looks laps up by identity. Frozen sources are matched to the
 * gathered inputs by position, so both must keep the same order.
 */
#include "kelvanor-desk/live_telemetry/follow_channels.hpp"

#include <memory>
#include <unordered_map>

#include "kelvanor-desk-model/state/context_change.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::ApplicationError;
using application::ErrorCode;

// A lap still recorded into is live, as the traces name it.
traces::TraceLap trace_lap_of(const LapHandle& lap, const kui::App& app) {
    // Stays false for an optimal lap, and for a record that is already gone, so both are named as
    // recorded.
    bool live = false;
    if (lap.kind == SelectedLapKind::recorded_or_live_lap)
        if (const auto record = lap.recorded.upgrade())
            live = !record->read(app).complete;
    return {.kind = live ? traces::TraceLapKind::Live : traces::TraceLapKind::Recorded,
            .identity = lap.id()};
}

traces::LapAlignment planned_alignment(const std::vector<SelectedLapEntry>& planned,
                                       kui::EntityId lap) {
    for (const SelectedLapEntry& entry : planned)
        if (entry.lap.id() == lap)
            return {.time = entry.time_offset_seconds, .distance = entry.distance_offset_meters};
    return {};
}

}  // namespace

traces::PreparedChannelContext frozen_channel_context(
    const std::vector<SelectedLapEntry>& planned, const FollowInputs& inputs,
    const std::vector<desk::PreparedLiveSource>& frozen) {
    auto prepared = std::make_shared<traces::PreparedLaps>();
    // Pairing is by index and stops at the shorter side, so a source or lap without a counterpart
    // would be left out silently. The caller compares counts and identities in check_frozen before
    // it gets here.
    for (std::size_t source = 0; source < inputs.live.size() && source < frozen.size(); ++source) {
        const FollowLiveSourceInput& input = inputs.live[source];
        const desk::PreparedLiveSource& copy = frozen[source];
        for (std::size_t lap = 0; lap < input.laps.size() && lap < copy.laps.size(); ++lap) {
            const kui::EntityId id = input.laps[lap].lap.id();
            prepared->insert_or_assign(
                id, traces::LapData{.view = copy.laps[lap].second,
                                    .revision = input.laps[lap].revision,
                                    .alignment = planned_alignment(planned, id)});
        }
    }
    return prepared;
}

std::expected<traces::ChannelContextPreparation, ApplicationError> begin_follow_channels(
    const std::vector<SelectedLapEntry>& planned, const std::optional<LapHandle>& reference,
    traces::PreparedChannelContext prepared, kui::App& app) {
    auto selected = std::make_shared<std::vector<traces::TraceLap>>();
    // Shared with the check below, which can run in later steps, after this function has returned.
    // Keying by id means a reference that is also a planned lap takes one slot here, not two.
    auto handles = std::make_shared<std::unordered_map<std::uint64_t, LapHandle>>();
    for (const SelectedLapEntry& entry : planned) {
        selected->push_back(trace_lap_of(entry.lap, app));
        handles->insert_or_assign(entry.lap.id(), entry.lap);
    }
    std::optional<traces::TraceLap> context_lap;
    if (reference) {
        context_lap = trace_lap_of(*reference, app);
        handles->insert_or_assign(reference->id(), *reference);
    }
    // Every lap the preparation checks is one of the planned entries or the reference.
    traces::ContextLapCheck check =
        [handles, &app](const traces::TraceLap& lap) -> std::expected<void, ApplicationError> {
        // The check holds app by reference, so the preparation must not outlive it.
        const auto found = handles->find(lap.identity);
        if (found == handles->end())
            return std::unexpected(
                ApplicationError::make(ErrorCode::conflict, "A lap is no longer available."));
        return prepare_context_lap(found->second, app);
    };
    return traces::ChannelContextPreparation::begin_live_follow(
        std::move(selected), context_lap, std::move(prepared), std::move(check), app);
}

}  // namespace kelvanor::desk::live_telemetry
