/*
 * Supplies the default behaviour of a feature handler, so that a feature overrides just the steps
 * it supports. Calls pass from the richer form to the simpler one: `prepare_commit` to `mutate` to
 * `mutate_publication`, `recover` to `recover_from_snapshot` to `recover_publication`, and
 * `read_published` to `read_operation` to `read`. The last step of each chain refuses with an
 * error.
 */
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {
namespace {

ApplicationError no_read_handler() {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "This feature has no published read handler.");
}
// Uses `invalid_arguments`, while missing read and recovery support is `unavailable`, so callers
// that branch on the code have to expect both.
ApplicationError no_mutation_handler() {
    return ApplicationError::make(ErrorCode::invalid_arguments,
                                  "This feature has no mutation handler.");
}
ApplicationError no_recovery_adapter() {
    return ApplicationError::make(ErrorCode::unavailable, "This feature has no recovery adapter.");
}

}  // namespace

// A publication key takes precedence over the feature's id. Mutation and recovery both look up
// their document through this name, which keeps them on the same one.
std::string FeatureHandler::document_name(std::string_view feature_id) const {
    if (auto key = publication_key()) {
        return *key;
    }
    return std::string(feature_id);
}

Outcome FeatureHandler::read(const Json&, Json) const {
    return std::unexpected(no_read_handler());
}

ChangeOutcome FeatureHandler::mutate_publication(const Json&, MutationRequest) const {
    return std::unexpected(no_mutation_handler());
}

ChangeOutcome FeatureHandler::mutate(const PublishedSnapshot& snapshot,
                                     MutationRequest request) const {
    // The name is taken from `request.feature` before the request is moved on the next line; the
    // other way round it would read a moved-from string.
    const Json& document = snapshot.document(document_name(request.feature));
    return mutate_publication(document, std::move(request));
}

ChangeOutcome FeatureHandler::recover_from_snapshot(const PublishedSnapshot& snapshot,
                                                    RecoveryRecord record) const {
    const Json& document = snapshot.document(document_name(record.feature));
    return recover_publication(document, std::move(record));
}

// Null means that the handler brings no adapter of its own, so callers have to allow for it.
std::shared_ptr<CommitAdapter> FeatureHandler::commit_adapter(const StagedChange&) const {
    return nullptr;
}

ChangeOutcome FeatureHandler::recover(const PublishedSnapshot& snapshot,
                                      RecoveryRecord record) const {
    return recover_from_snapshot(snapshot, std::move(record));
}

// By default, preparing a commit is the same as a plain mutation against the snapshot.
ChangeOutcome FeatureHandler::prepare_commit(const PublishedSnapshot& snapshot,
                                             MutationRequest request) const {
    return mutate(snapshot, std::move(request));
}

ChangeOutcome FeatureHandler::recover_publication(const Json&, RecoveryRecord) const {
    return std::unexpected(no_recovery_adapter());
}

std::expected<std::string, ApplicationError> FeatureHandler::confirmation_prompt(
    std::string_view, const Json&) const {
    return std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                  "This feature has no confirmation adapter."));
}

// The operation name is dropped here, so a handler with several different reads has to override
// this step to tell them apart.
Outcome FeatureHandler::read_operation(std::string_view, const Json& document,
                                       Json arguments) const {
    return read(document, std::move(arguments));
}

// Drops the snapshot reference; a read that needs more than its own document has to override this
// one.
Outcome FeatureHandler::read_published(std::string_view operation, const Json& document,
                                       const SnapshotRef&, Json arguments) const {
    return read_operation(operation, document, std::move(arguments));
}

// The parameters are taken by value because a coroutine can outlive the call that started it, and
// references could then dangle. Overrides need to keep this.
Task<Outcome> FeatureHandler::run_background(std::string, Json, Uuid, SnapshotRef) const {
    co_return std::unexpected(ApplicationError::make(
        ErrorCode::unavailable, "No background handler is registered for this operation."));
}

}  // namespace kelvanor::application
