#pragma once
// The selected laps a track command carries, resolved against the identities the program
// publishes for them: each outing by its source identity, each lap by its lap identity. A command
// staged over laps whose outing has no published identity, or whose lap is gone, is refused
// before anything changes: the outings or laps moved since the command was prepared.

#include <expected>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* outing_without_identity_message =
    "A selected outing has no published identity.";
inline constexpr const char* selected_lap_removed_message = "A selected lap was removed.";

// One selected lap as the command sees it. An optimal lap is no lap entry: it has no lap part.
struct ResolvedTrackEntry {
    bool lap_present = false;
    std::optional<application::Uuid> lap_identity{};  // a lap without one is published as such
    bool outing_present = false;
    application::Uuid outing_identity{};
};

// The keys in order, or the first refusal (conflict): an outing released or without a published
// identity, then a lap entry whose lap was released.
std::expected<std::vector<ResolvedTrackEntry>, application::ApplicationError>
resolve_track_command_entries(const std::vector<SelectionLapKey>& keys, const kui::App& app);

}  // namespace kelvanor::desk
