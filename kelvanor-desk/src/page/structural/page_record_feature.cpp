/*
 * Turns the snapshot into a workspace with workspace_with_records and passes it, with the moved
 * request or record, to mutate_publication or recover_publication; this class adds no checks of
 * its own and returns their outcome unchanged.
 */
#include "kelvanor-desk/page/structural/page_record_feature.hpp"

#include "kelvanor-desk/page/structural/published_versions.hpp"

namespace kelvanor::desk::structural {

application::ChangeOutcome PageRecordFeature::mutate(const application::PublishedSnapshot& snapshot,
                                                     application::MutationRequest request) const {
    return mutate_publication(workspace_with_records(snapshot), std::move(request));
}

application::ChangeOutcome PageRecordFeature::recover_from_snapshot(
    const application::PublishedSnapshot& snapshot, application::RecoveryRecord record) const {
    return recover_publication(workspace_with_records(snapshot), std::move(record));
}

}  // namespace kelvanor::desk::structural
