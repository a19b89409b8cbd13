#pragma once
// Carrying the lap selection across a track change. Every lap is rebuilt from the new finish
// line and sectors, so the selection is first captured as a plain plan (per selected lap: its
// outing, its boundaries, colour and offsets, and which lap is the reference), then resolved
// against the outings' new laps.
//
// How a selected recorded lap finds its new lap is the policy's: `preserve_exact` accepts only a
// new lap with the same boundaries and refuses the whole change otherwise; `follow_overlap`
// takes the new lap of the same outing that shares the most samples with the old one (the
// user's own track change, where boundaries move by design); `clear` carries nothing.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

namespace kelvanor::desk {

enum class TrackSelectionPolicy : std::uint8_t { preserve_exact, follow_overlap, clear };

inline constexpr const char* selected_outing_removed_message = "A selected outing was removed.";
inline constexpr const char* selected_boundaries_changed_message =
    "Changing this track changes a selected lap's boundaries. Retry with selection: clear or "
    "adjust the track; the workspace has not changed.";
inline constexpr const char* selection_presentation_changed_message =
    "Selection presentation changed during track preparation.";
inline constexpr const char* unselected_role_message =
    "A selection role refers to an unselected lap.";
inline constexpr const char* no_equivalent_optimal_message =
    "The new track has no equivalent selected optimal lap. Retry with selection: clear; the "
    "workspace has not changed.";

struct LapBoundaries {
    double start = 0;  // fractional sample indices of the lap's file
    double end = 0;
    friend bool operator==(const LapBoundaries&, const LapBoundaries&) = default;
};

struct PlanLap {
    std::optional<LapBoundaries> lap{};  // none for an optimal lap
    std::uint64_t color = 0;
    double time_offset_seconds = 0;
    double distance_offset_meters = 0;
    std::optional<kui::EntityId> outing{};  // none for the global optimal lap
};

// Named apart from the assistant's `SelectionPlan` of the same namespace: two types of one name
// share their template instances at link time (`std::expected<SelectionPlan, ...>`'s destructor
// among them), so one would destroy the other's values with the wrong layout.
struct TrackSelectionPlan {
    std::optional<std::size_t> reference{};  // position in `laps`
    std::optional<std::size_t> index{};      // the highlighted lap's position in `laps`
    std::optional<std::size_t> secondary{};  // the fullscreen lap's position in `laps`
    std::vector<PlanLap> laps{};
};

// Refused (unavailable) when the reference, the highlighted lap or the fullscreen lap is not one
// of the selected laps: a plan without it would silently drop that role across the change.
std::expected<TrackSelectionPlan, application::ApplicationError> capture_selection_plan(
    const kui::App& app);
// Two plans are equal lap by lap and role by role, with offsets compared as numbers (NaN equals
// nothing).
bool same_selection_plan(const TrackSelectionPlan& a, const TrackSelectionPlan& b);

// One outing after the change: its entity, and the new laps (boundaries and entities, in lap
// order) and optimal lap it will hold.
struct ReplacementOuting {
    kui::Entity<LoadedOuting> outing;
    std::vector<LapBoundaries> boundaries{};
    std::vector<kui::Entity<RevisionedLap>> laps{};
    std::optional<kui::Entity<OptimalLapEntity>> optimal{};
    bool has_optimal = false;
    bool far_from_track = false;  // recorded far from the new track, so without laps
};

struct CarriedSelection {
    std::vector<SelectedLapEntry> entries{};
    std::optional<LapHandle> reference{};
    std::optional<LapHandle> highlighted{};
    std::optional<LapHandle> fullscreen{};
};

// The selection the change leaves behind is carried a row at a time: the plan's rows the policy
// carries (none when it clears the selection), each added to `carried` with the roles it holds,
// or the conflict that refuses the change. The global optimal lap keeps its holder (the panel
// recomputes what it holds).
std::size_t carried_row_count(const TrackSelectionPlan& plan, TrackSelectionPolicy policy);
std::expected<void, application::ApplicationError> carry_selection_row(
    const TrackSelectionPlan& plan, std::size_t row, const std::vector<ReplacementOuting>& outings,
    const std::optional<kui::Entity<OptimalLapEntity>>& global_optimal, TrackSelectionPolicy policy,
    CarriedSelection& carried);

}  // namespace kelvanor::desk
