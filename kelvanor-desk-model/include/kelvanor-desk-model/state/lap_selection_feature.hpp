#pragma once
// The assistant's two revision-checked changes of the lap selection, by lap identities:
// "lap_selection.set" replaces the ordered selection (retained laps keep their colours and
// offsets, new laps take the smallest free colour), and "reference.set" makes a selected lap the
// comparison reference. Each is planned on the service thread against the published selection
// and committed on the UI thread only when the selection has not moved since and every lap it
// names is still loaded. The plan's edit record is what an undo replays: the selections before
// and after for the first, the references before and after with the laps then selected
// ({"before", "after", "selected"}) for the second.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-desk-model/lap_data/planned_selection.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/selection_lap_resolution.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"

namespace kelvanor::desk {

inline constexpr const char* selection_limit_message =
    "Selection preparation supports 16 laps, 16 affected channels and 256 channel/lap caches.";
inline constexpr const char* selection_moved_message =
    "The selected laps, reference or presentation changed after this action.";
inline constexpr const char* reference_moved_message =
    "The reference or selected laps changed after this action.";

struct SelectionPlan {
    std::uint64_t revision = 0;  // of the published selection it was planned against
    PlannedSelection before{};
    PlannedSelection after{};
    // Of the published workspace it was planned with, when one was published.
    std::optional<std::uint64_t> workspace_revision{};
    // The change names its reference itself (rather than keeping the one before or the first
    // lap): that lap must be able to be the reference, or the change is refused.
    bool reference_named = false;
};

// The planning, from the published selection document and the operation's arguments.
std::expected<SelectionPlan, application::ApplicationError> plan_lap_selection(
    const application::Json& published, application::Json arguments, std::size_t color_count);
std::expected<SelectionPlan, application::ApplicationError> plan_reference(
    const application::Json& published, application::Json arguments);

// Undo or redo from a recorded edit ({"before", "after"}): planned against the published
// selection, refused once the selection is no longer the edit's "before".
std::expected<SelectionPlan, application::ApplicationError> plan_selection_recovery(
    const application::Json& published, application::Json recorded);

// The same for a reference change ({"before", "after", "selected"}): refused once the reference
// is no longer the edit's "before" or other laps are selected.
std::expected<SelectionPlan, application::ApplicationError> plan_reference_recovery(
    const application::Json& published, application::Json recorded);

application::Json write_planned_selection(const PlannedSelection& selection);

class LapSelectionFeature final : public application::FeatureHandler {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "selection"; }
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
    application::ChangeOutcome recover(const application::PublishedSnapshot& snapshot,
                                       application::RecoveryRecord record) const override;
};

class ReferenceFeature final : public application::FeatureHandler {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "selection"; }
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
    application::ChangeOutcome recover(const application::PublishedSnapshot& snapshot,
                                       application::RecoveryRecord record) const override;
};

// The laps a prepared SelectionPlan leaves selected, found among the loaded outings, with its
// reference, full-screen lap and highlighted row; a lap no longer loaded is a conflict.
struct PlannedSelectionEntries {
    std::vector<SelectedLapEntry> entries;
    std::optional<LapHandle> reference;
    std::optional<LapHandle> fullscreen;
    std::size_t highlight = 0;
};
// `unusable_reference` is the refusal of a named reference that cannot be the reference now.
std::expected<PlannedSelectionEntries, application::ApplicationError> planned_selection(
    const SelectionPlan& plan, const char* unusable_reference, const kui::App& app,
    ProvenanceCheck provenance = ProvenanceCheck::now);

// UI thread: commits a prepared SelectionPlan (both features share it). A selection change's
// optimal laps were confirmed as it was staged; a reference change's are compared now.
UiCommitStep commit_selection_plan(const application::UiCommitRequest& request, kui::Window&,
                                   kui::App& app);

}  // namespace kelvanor::desk
