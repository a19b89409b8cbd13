/*
 * Takes a snapshot of what channel traces are built from (laps, reference, track, x axis and
 * units) and later tells whether it still holds. current_inputs reads the application's globals,
 * and same_inputs compares two snapshots. The functions that take a slot fill it on the first
 * successful call and compare against it afterwards, so work spread over many steps keeps to one
 * set of inputs. Changed inputs normally end in the changed-page error, while unfinished source
 * data or too many selected laps gives busy, which asks for a retry.
 */
#include "kelvanor-desk/root/channel_construction_inputs.hpp"

#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/lap_sources.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ApplicationError;
using application::ErrorCode;

constexpr const char* incomplete_sources =
    "Assistant channel construction needs completed source data. Pause this action until the "
    "outing has ended, or clear the live lap/reference selection.";

ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, application::ipc_retry_after_ms);
}

// The data version is stored beside the handle, so a lap whose data has changed no longer matches
// even though it is still the same lap.
ConstructionLap construction_lap(const kui::App& app, const LapHandle& lap) {
    return {.lap = lap, .data_identity = lap_version(app, lap)};
}

bool same_lap(const ConstructionLap& a, const ConstructionLap& b) {
    return a.lap.same_lap(b.lap) && a.data_identity == b.data_identity;
}

// Two missing references are equal; one missing and one present are not.
bool same_reference(const std::optional<ConstructionLap>& a,
                    const std::optional<ConstructionLap>& b) {
    if (!a || !b)
        return !a && !b;
    return same_lap(*a, *b);
}

// Laps are compared by position, so the same two laps in swapped order count as a change. The size
// check comes first and keeps b.laps[i] in range.
bool same_inputs(const ChannelConstructionInputs& a, const ChannelConstructionInputs& b) {
    if (a.track != b.track || a.x_axis != b.x_axis || a.unit_system != b.unit_system ||
        a.laps.size() != b.laps.size() || !same_reference(a.reference, b.reference))
        return false;
    for (std::size_t i = 0; i < a.laps.size(); ++i) {
        if (!same_lap(a.laps[i], b.laps[i]))
            return false;
    }
    return true;
}

// The generation number stands for the track in comparisons. A missing global and a global without
// a track both give nullopt, so they compare as equal.
std::optional<std::uint64_t> active_track(const kui::App& app) {
    const auto* track = app.try_global<GlobalTrack>();
    return track && track->track ? std::optional(track->generation) : std::nullopt;
}

// Every enabled lap of every loaded outing, within the files panel's bounds.
std::expected<std::vector<LapHandle>, ApplicationError> all_loaded_laps(const kui::App& app) {
    const auto panel = files_panel(app);
    if (!panel)
        return std::unexpected(structural::page_configuration_unpublished_error());
    return all_lap_sources(panel->read(app), app);
}

// The current inputs, without the selection's lap limit: what a comparison needs. A part of the
// program that is not installed counts as empty (no laps, no track) or as its default.
std::expected<ChannelConstructionInputs, ApplicationError> current_inputs(
    const kui::App& app, ConstructionLapScope scope) {
    ChannelConstructionInputs inputs;
    const auto* selected = app.try_global<SelectedLapsEntity>();
    if (scope == ConstructionLapScope::all_loaded_outings) {
        auto laps = all_loaded_laps(app);
        if (!laps)
            return std::unexpected(std::move(laps.error()));
        for (const LapHandle& lap : *laps)
            inputs.laps.push_back(construction_lap(app, lap));
    } else if (selected != nullptr) {
        for (const LapHandle& lap : ordered_laps(selected->entity.read(app)))
            inputs.laps.push_back(construction_lap(app, lap));
    }
    // The reference comes from the selection in both scopes, so changing it also outdates a
    // snapshot of all loaded outings.
    if (selected != nullptr && selected->entity.read(app).reference)
        inputs.reference = construction_lap(app, *selected->entity.read(app).reference);
    inputs.track = active_track(app);
    if (const auto* cursor = app.try_global<CursorEntity>())
        inputs.x_axis = cursor->entity.read(app).axis;
    if (const auto* settings = app.try_global<AppSettingsEntity>())
        inputs.unit_system = settings->entity.read(app).unit_set;
    return inputs;
}

std::expected<void, ApplicationError> require_completed(const LapHandle& lap, const kui::App& app) {
    auto prepared = prepare_context_lap(lap, app);
    if (prepared)
        return {};
    // A conflict is reported as a changed page; every other failure is treated as data that is not
    // complete yet, and can be retried.
    if (prepared.error().code == ErrorCode::conflict)
        return std::unexpected(structural::page_configuration_changed_error());
    return std::unexpected(busy(incomplete_sources));
}

}  // namespace

std::expected<ChannelConstructionInputs, ApplicationError> capture_channel_construction_inputs(
    const kui::App& app, ConstructionLapScope scope) {
    auto inputs = current_inputs(app, scope);
    // The limit applies to the selected scope only, and a selection of exactly
    // construction_lap_limit laps still passes.
    if (inputs && scope == ConstructionLapScope::selected &&
        inputs->laps.size() > construction_lap_limit)
        return std::unexpected(busy("Select at most eight laps while adding a plot or widget."));
    return inputs;
}

// Compares without the lap limit, so a selection that has grown too large is simply not current.
// Inputs that can't be read also give false.
bool channel_construction_inputs_current(const ChannelConstructionInputs& inputs,
                                         const kui::App& app, ConstructionLapScope scope) {
    const auto current = current_inputs(app, scope);
    return current && same_inputs(inputs, *current);
}

// Stops at the first source that isn't ready, going through the laps first and then the reference.
// With neither, it succeeds.
std::expected<void, ApplicationError> require_completed_sources(
    const ChannelConstructionInputs& inputs, const kui::App& app) {
    for (const ConstructionLap& lap : inputs.laps) {
        if (auto completed = require_completed(lap.lap, app); !completed)
            return completed;
    }
    if (inputs.reference)
        return require_completed(inputs.reference->lap, app);
    return {};
}

std::expected<void, ApplicationError> capture_or_verify_channel_construction_inputs(
    std::optional<ChannelConstructionInputs>& slot, const kui::App& app,
    ConstructionLapScope scope) {
    // Every step captures afresh, so a selection grown past its bound says so (busy, to retry)
    // rather than ending the command as a changed page.
    auto captured = capture_channel_construction_inputs(app, scope);
    if (!captured)
        return std::unexpected(std::move(captured.error()));
    if (slot) {
        // The slot keeps its first snapshot even on a mismatch, so later calls go on failing until
        // the inputs match it again.
        if (!same_inputs(*slot, *captured))
            return std::unexpected(structural::page_configuration_changed_error());
        return {};
    }
    // Completeness is checked only when the slot is first filled; after that, a change in a lap's
    // data shows up through its data_identity.
    if (auto completed = require_completed_sources(*captured, app); !completed)
        return completed;
    // Filled last, so a failed check leaves the slot empty and the next call starts again with a
    // fresh capture.
    slot = std::move(*captured);
    return {};
}

// Differs from the function above once the slot is filled: the comparison here has no lap limit,
// so a selection grown past it gives the changed-page error instead of busy.
std::expected<void, ApplicationError> capture_or_check_channel_construction_inputs(
    std::optional<ChannelConstructionInputs>& slot, const kui::App& app) {
    if (!slot)
        return capture_or_verify_channel_construction_inputs(slot, app);
    if (!channel_construction_inputs_current(*slot, app))
        return std::unexpected(structural::page_configuration_changed_error());
    return {};
}

std::expected<void, ApplicationError> verify_channel_construction_inputs(
    const std::optional<ChannelConstructionInputs>& inputs, const kui::App& app) {
    // An empty slot means no channel was built from these inputs, so there is nothing that could
    // be out of date.
    if (!inputs)
        return {};
    // Captures with the limit applied, so an error from the capture is passed on as it is and not
    // turned into a changed page.
    auto captured = capture_channel_construction_inputs(app);
    if (!captured)
        return std::unexpected(std::move(captured.error()));
    if (!same_inputs(*inputs, *captured))
        return std::unexpected(structural::page_configuration_changed_error());
    return {};
}

}  // namespace kelvanor::desk::root
