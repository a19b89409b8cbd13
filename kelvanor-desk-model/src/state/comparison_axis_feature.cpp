/*
 * Plans a change of the comparison axis and hands it on as a staged change, without applying
 * anything itself. A new request and the replay of a recorded edit each get their plan from a
 * different call against the published snapshot, then meet in one helper that turns the plan into
 * a summary and an attached payload. The route that carries no snapshot refuses with a retryable
 * busy error.
 */
#include "kelvanor-desk-model/state/comparison_axis_feature.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-desk-model/state/comparison_axis_command.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::Json;

// A planning error is passed on unchanged. Otherwise the caller gets the JSON summary plus the
// whole plan as a shared const payload.
application::ChangeOutcome staged(std::expected<AxisPreparation, ApplicationError> plan) {
    if (!plan)
        return std::unexpected(std::move(plan.error()));
    // Built before the plan is moved into the payload below, since these values are read out of
    // the plan.
    Json summary{{"before", plan->edit["before"]},
                 {"after", plan->edit["after"]},
                 {"forward", plan->edit},
                 {"inverse", plan->inverse}};
    return application::StagedChange{
        .summary = std::move(summary),
        .attached =
            application::Payload::of(std::make_shared<const AxisPreparation>(std::move(*plan)))};
}

}  // namespace

application::FeatureDescriptor ComparisonAxisFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = comparison_axis_feature_id;
    feature.description = "Prepared native comparison coordinates";
    feature.version = 1;
    auto set = application::register_typed_operation<application::Record<AxisArguments>>(
        "set", comparison_axis_set_description, application::ExecutionClass::bounded_ui_commit);
    // Its edit record (the axis and cursor before and after) is what the assistant's undo
    // replays.
    set.undoable = true;
    feature.operations.push_back(std::move(set));
    return feature;
}

// Neither argument is read: each call gets the same busy error with its retry delay.
application::ChangeOutcome ComparisonAxisFeature::mutate_publication(
    const Json&, application::MutationRequest) const {
    return std::unexpected(ApplicationError::retry_later(application::ErrorCode::busy,
                                                         coherent_selection_required_message,
                                                         application::ipc_retry_after_ms));
}

application::ChangeOutcome ComparisonAxisFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    return staged(plan_axis_change(std::move(request.arguments), snapshot));
}

// The recorded edit is planned again on the snapshot given here, so the outcome carries its own
// inverse.
application::ChangeOutcome ComparisonAxisFeature::recover(
    const application::PublishedSnapshot& snapshot, application::RecoveryRecord record) const {
    return staged(replay_axis(std::move(record.recorded), snapshot));
}

}  // namespace kelvanor::desk
