#pragma once

// The feature `cursor`: the assistant moves the analysis cursor and sets the
// viewport and the committed comparison range of the current comparison axis.
// A change is read from the published selection and workspace of one
// coherent snapshot, described as a before/after edit and staged; undo and
// redo re-validate the recorded edit against the current cursor.

#include <optional>
#include <utility>

#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// The cursor after `edit`, from `current` and the axis's available range: conflict "The affected
// cursor or range changed after this action." once the edited part (or the axis) no longer holds
// `edit.before`, then the new value checked against the range as the preparation checks it.
std::expected<records::cursor::View, ApplicationError> apply_prepared_cursor(
    const records::cursor::Edit& edit, const records::cursor::View& current,
    const std::optional<std::pair<double, double>>& available);

// What the commit applies: the edit (JSON form), the workspace and layout
// revisions read while staging (the layout's is 0 when no layout was
// published), whether it is a recovery, and the command's sequence number: the commit
// marks its change of the cursor with the number plus one (wrapping at 256).
struct CursorCommand {
    Json edit;
    std::uint64_t workspace_revision = 0;
    std::uint64_t layout_revision = 0;
    bool recovery = false;
    std::uint8_t sequence = 0;
};

class CursorFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override;
    std::optional<std::string> publication_key() const override { return "selection"; }
    Outcome read(const Json& document, Json arguments) const override;
    // A single published value is not enough: both areas come from one snapshot.
    ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const override;
    ChangeOutcome prepare_commit(const PublishedSnapshot& snapshot,
                                 MutationRequest request) const override;
    ChangeOutcome recover(const PublishedSnapshot& snapshot, RecoveryRecord record) const override;
};

}  // namespace kelvanor::application
