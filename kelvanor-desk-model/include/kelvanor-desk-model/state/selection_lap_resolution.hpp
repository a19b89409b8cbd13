#pragma once
// Finding again the laps an assistant's selection names by their published identities, and
// saying what moved when one cannot be selected: its outing was closed, the outing is not an
// enabled, completed recorded one (a live or disabled outing), or a recorded lap is gone after
// a lap refresh, or an optimal lap is now made of other laps. The global optimal lap is the files
// panel's: it installs where it is.

#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* optimal_outing_gone_message =
    "The optimal lap's outing is no longer loaded.";
inline constexpr const char* optimal_outings_unready_message =
    "Optimal selection requires enabled, completed recorded outings.";
inline constexpr const char* lap_outing_gone_message = "The outing is no longer loaded.";
inline constexpr const char* lap_outing_unready_message =
    "Select laps from enabled, completed recorded outings.";
inline constexpr const char* lap_gone_message =
    "The lap is no longer present in this outing. Refresh its lap list.";
// The optimal lap is there but made of other laps than the ones the choice was published for.
inline constexpr const char* optimal_provenance_changed_message =
    "Optimal-lap provenance changed. Refresh the optimal-lap query before selecting it.";

struct GlobalOptimalLapSource {
    std::function<std::optional<kui::Entity<OptimalLapEntity>>(const kui::App&)> entity;
};

// Not closing, not live, and enabled.
bool enabled_completed_recorded(const LoadedOuting& outing);

// Whether an optimal lap found is compared with its identity at once, or was (or is being)
// confirmed elsewhere: a staged selection confirms each optimal lap on the background pool and
// then holds it by its data's revision.
enum class ProvenanceCheck { now, confirmed_elsewhere };

// The lap with this identity: an outing's optimal lap (any source), the global optimal lap (an
// optimal lap without source) or a recorded lap of the outing `source` names.
std::expected<LapHandle, application::ApplicationError> resolve_selection_lap(
    const kui::App& app, const std::vector<kui::Entity<LoadedOuting>>& outings,
    const std::optional<application::Uuid>& source, const application::Uuid& id, bool optimal,
    ProvenanceCheck provenance = ProvenanceCheck::now);

}  // namespace kelvanor::desk
