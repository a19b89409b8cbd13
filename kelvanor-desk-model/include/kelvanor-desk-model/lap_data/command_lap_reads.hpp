#pragma once
// What a command reads of the selected laps and outings before it acts, all-or-nothing: the live
// lap state of laps whose data must be complete, the entries of a published selection, and the
// published identities of the outings and laps a track command names. The first failure refuses
// the command and nothing has changed.

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

namespace kelvanor::desk {

// Who needs the laps complete, which decides the refusal for one that is not.
enum class LapReadinessUser : std::uint8_t {
    track_command_staging,  // unavailable, "An outing is still being prepared."
    file_preparation,       // conflict, "Loaded outings changed during file preparation."
};

// The live lap state of every lap, in order, or the user's refusal for the first lap whose data
// is not complete. The caller holds the laps, so none is released.
std::expected<std::vector<telemetry::LapPtr>, application::ApplicationError> complete_live_laps(
    const kui::App& app, std::span<const kui::Entity<RevisionedLap>> laps, LapReadinessUser user);

// The entries of a published selection ("selected") read back in order; the first element that
// does not read refuses the whole list as invalid_arguments with the reader's message.
std::expected<std::vector<application::records::command_edits::Entry>,
              application::ApplicationError>
read_selection_entries(const application::Json& selected);

// One staged entry of a track command: the outing it names, whether it designates a lap and
// that lap, and its other fields, copied through.
struct TrackCommandEntry {
    std::optional<kui::EntityId> outing;
    bool lap_entry = false;
    kui::EntityId lap = 0;
    application::Json fields;
};
struct ResolvedTrackCommandEntry {
    std::optional<application::Uuid> lap;  // the lap's published identity
    application::Json fields;
    std::optional<application::Uuid> outing;
};
// The published identity of an outing or lap; none once released (or never published).
using PublishedIdentity = std::function<std::optional<application::Uuid>(kui::EntityId)>;

// Every entry with its outing's and lap's published identities, or the first refusal: conflict
// "A selected outing has no published identity." or "A selected lap was removed.".
std::expected<std::vector<ResolvedTrackCommandEntry>, application::ApplicationError>
resolve_track_command_entries(std::span<const TrackCommandEntry> entries,
                              const PublishedIdentity& outing_identity,
                              const PublishedIdentity& lap_identity);

}  // namespace kelvanor::desk
