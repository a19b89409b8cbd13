/*
 * Resolves the lap keys of a selection into entries carrying outing and lap identities, in key
 * order. The first key whose outing or recorded lap cannot be identified ends the work with a
 * conflict, so a caller gets an entry for each key or none at all.
 */
#include "kelvanor-desk/files_panel/track_command_entries.hpp"

#include "kelvanor-desk-model/state/lap_identities.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;

std::unexpected<ApplicationError> conflict(const char* message) {
    return std::unexpected(ApplicationError::make(ErrorCode::conflict, message));
}

// The outing's published identity: its source, which a closed outing and one not yet
// identified have none of.
std::optional<application::Uuid> outing_identity(const kui::WeakEntity<LoadedOuting>& handle,
                                                 const kui::App& app) {
    const auto outing = handle.upgrade();
    if (!outing)
        return std::nullopt;
    const application::Uuid& source = outing->read(app).source;
    if (source.is_nil())
        return std::nullopt;
    return source;
}

}  // namespace

std::expected<std::vector<ResolvedTrackEntry>, ApplicationError> resolve_track_command_entries(
    const std::vector<SelectionLapKey>& keys, const kui::App& app) {
    std::vector<ResolvedTrackEntry> resolved;
    resolved.reserve(keys.size());
    for (const SelectionLapKey& key : keys) {
        ResolvedTrackEntry entry;
        // A key without an outing is accepted, and its entry keeps outing_present at its default.
        if (key.lap.outing) {
            const auto identity = outing_identity(*key.lap.outing, app);
            if (!identity)
                return conflict(outing_without_identity_message);
            entry.outing_present = true;
            entry.outing_identity = *identity;
        }
        // An optimal key names no recorded lap, so only its outing is resolved. For any other key
        // the weak handle must still upgrade before its identity is read.
        if (!key.optimal) {
            if (!key.lap.recorded.upgrade())
                return conflict(selected_lap_removed_message);
            entry.lap_present = true;
            entry.lap_identity = lap_identity(app, key.lap).id;
        }
        resolved.push_back(std::move(entry));
    }
    return resolved;
}

}  // namespace kelvanor::desk
