/*
 * Turns a UI commit request into a forward command and submits it, without preparing the change
 * here. The optional target is read from the arguments first, so a malformed id is refused before
 * anything is submitted. The caller's snapshot is dropped, and the expected revision travels with
 * the command instead.
 */
#include "kelvanor-application/service/ui_commit_runner.hpp"

#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-application/service/command_submission.hpp"

namespace kelvanor::application {
namespace {

// Absent or null: no target.
std::expected<std::optional<Uuid>, ApplicationError> read_target(const Json& arguments) {
    // Arguments that are not an object also count as having no target; only a present, non-null
    // value that fails to parse is an error.
    if (!arguments.is_object()) {
        return std::nullopt;
    }
    const auto found = arguments.find("target");
    if (found == arguments.end() || found->is_null()) {
        return std::nullopt;
    }
    auto target = read_uuid(*found);
    if (!target) {
        return std::unexpected(ApplicationError::invalid_arguments(target.error()));
    }
    return std::optional<Uuid>(*target);
}

}  // namespace

Task<Outcome> UiCommitRunner::run(ApplicationServiceContext& context, const Request& request,
                                  std::shared_ptr<FeatureHandler> handler,
                                  const OperationDescriptor& operation, std::string feature,
                                  Json arguments, std::uint64_t expected_revision,
                                  SnapshotRef snapshot) {
    // The change is prepared against the publication current once its turn comes.
    snapshot.reset();
    auto target = read_target(arguments);
    if (!target) {
        co_return std::unexpected(target.error());
    }
    // Taken before the handler is moved into the command. Handlers without a publication key of
    // their own are tracked under the feature name.
    std::string state_key = handler->publication_key().value_or(feature);
    ForwardCommand command{
        .handler = std::move(handler),
        .request = MutationRequest{.feature = feature,
                                   .operation = operation.name,
                                   .arguments = std::move(arguments),
                                   .client = request.client},
        .expected_revision = expected_revision,
        .target = *target,
        .state_key = std::move(state_key),
        .client = request.client,
        .undoable = operation.undoable,
    };
    co_return co_await submit_command(context, request.client, std::move(feature), operation.name,
                                      *target, std::move(command));
}

}  // namespace kelvanor::application
