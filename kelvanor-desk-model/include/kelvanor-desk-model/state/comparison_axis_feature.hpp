#pragma once
// The assistant's "comparison_axis" feature: its one operation, "set", plans the change of the
// shared comparison axis on the published selection; the UI side rebuilds the traces on the new
// axis before the coordinates move (start_axis_change). Undo and redo replay the recorded edit.

#include <optional>
#include <string>

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::desk {

inline constexpr const char* comparison_axis_feature_id = "comparison_axis";
inline constexpr const char* comparison_axis_set_description =
    "Change the shared comparison axis to time (seconds), distance traveled (meters), or track "
    "distance (meters). Use selection.inspect's revision. Convert cursor/viewport/comparison "
    "ranges through the native navigation lap and its offsets off the UI thread; unavailable "
    "coordinates reset as native controls do. Prepare replacement native plot/widget caches "
    "before committing. Initial bounds: paused playback, one window, no registered live "
    "outings, 16 selected laps, 16 channels, 256 lap caches, 16 pages and eight tables. "
    "Supports conflict-checked assistant recovery.";

inline constexpr const char* coherent_selection_required_message =
    "A coherent selection snapshot is required.";

class ComparisonAxisFeature final : public application::FeatureHandler {
  public:
    application::FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "selection"; }
    application::ChangeOutcome prepare_commit(const application::PublishedSnapshot& snapshot,
                                              application::MutationRequest request) const override;
    // The axis change reads the selection with its navigation capture; the entry handed only the
    // selection's document cannot plan it.
    application::ChangeOutcome mutate_publication(
        const application::Json& document, application::MutationRequest request) const override;
    application::ChangeOutcome recover(const application::PublishedSnapshot& snapshot,
                                       application::RecoveryRecord record) const override;
};

}  // namespace kelvanor::desk
