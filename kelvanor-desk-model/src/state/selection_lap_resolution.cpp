/*
 * Turns a lap identity back into a handle on a loaded lap, or into an error that tells why that
 * failed. A recorded lap needs its outing's source; an optimal lap without a source means the one
 * that spans the outings. An outing's state is checked before identities are compared, so a closed
 * or unready outing is reported as such and not as a missing lap.
 */
#include "kelvanor-desk-model/state/selection_lap_resolution.hpp"

#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/lap_selection_feature.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Uuid;

std::unexpected<ApplicationError> refused(ErrorCode code, const char* message) {
    return std::unexpected(ApplicationError::make(code, message));
}

std::optional<kui::Entity<LoadedOuting>> outing_of(
    const kui::App& app, const std::vector<kui::Entity<LoadedOuting>>& outings,
    const Uuid& source) {
    for (const auto& outing : outings)
        if (outing.read(app).source == source)
            return outing;
    return std::nullopt;
}

std::expected<LapHandle, ApplicationError> global_optimal(
    const kui::App& app, const std::vector<kui::Entity<LoadedOuting>>& outings, const Uuid& id,
    ProvenanceCheck provenance) {
    for (const auto& outing : outings) {
        const LoadedOuting& loaded = outing.read(app);
        // One enabled outing that is still live or closing is enough to refuse. Disabled outings
        // are passed over.
        if (loaded.enabled && !enabled_completed_recorded(loaded))
            return refused(ErrorCode::unavailable, optimal_outings_unready_message);
    }
    const auto* source = app.try_global<GlobalOptimalLapSource>();
    auto entity = source && source->entity ? source->entity(app) : std::nullopt;
    if (!entity)
        return refused(ErrorCode::conflict, selection_moved_message);
    // The identity is worked out again from the present outings and compared with the requested
    // one. For another provenance mode the current optimal lap is returned without looking at
    // `id`.
    if (provenance == ProvenanceCheck::now &&
        optimal_identity(app, entity->read(app), outings) != id)
        return refused(ErrorCode::conflict, optimal_provenance_changed_message);
    return LapHandle::of_optimal(*entity, std::nullopt);
}

}  // namespace

// A recording is an immutable handle here, so a recorded outing can always be read at once.
bool enabled_completed_recorded(const LoadedOuting& outing) {
    return !outing.closing && !outing.live && outing.enabled;
}

std::expected<LapHandle, ApplicationError> resolve_selection_lap(
    const kui::App& app, const std::vector<kui::Entity<LoadedOuting>>& outings,
    const std::optional<Uuid>& source, const Uuid& id, bool optimal, ProvenanceCheck provenance) {
    if (optimal && !source)
        return global_optimal(app, outings, id, provenance);
    if (!source)
        return refused(ErrorCode::conflict, "A recorded lap requires an outing source.");
    auto outing = source ? outing_of(app, outings, *source) : std::nullopt;
    if (!outing)
        return refused(ErrorCode::not_found,
                       optimal ? optimal_outing_gone_message : lap_outing_gone_message);
    const LoadedOuting& loaded = outing->read(app);
    // Tested ahead of the general check, which would also catch a closing outing but report it as
    // unavailable instead of a conflict.
    if (loaded.closing)
        return refused(ErrorCode::conflict, "The outing closed.");
    if (!enabled_completed_recorded(loaded))
        return refused(ErrorCode::unavailable,
                       optimal ? optimal_outings_unready_message : lap_outing_unready_message);
    if (optimal) {
        if (!loaded.optimal)
            return refused(ErrorCode::conflict, selection_moved_message);
        // Only this outing goes into the identity, whereas the global optimal lap is checked
        // against the whole list.
        if (provenance == ProvenanceCheck::now &&
            optimal_identity(app, loaded.optimal->read(app), {*outing}) != id)
            return refused(ErrorCode::conflict, optimal_provenance_changed_message);
        return LapHandle::of_optimal(*loaded.optimal, *outing);
    }
    // Identities are computed lap by lap until one matches, and if none does the lap is reported
    // as gone.
    for (const auto& lap : loaded.laps)
        if (recorded_identity(app, loaded, lap) == id)
            return LapHandle::of_lap(lap, *outing);
    return refused(ErrorCode::conflict, lap_gone_message);
}

}  // namespace kelvanor::desk
