/*
 * Changes the display unit set as a staged edit rather than by direct mutation. A request is
 * decoded and checked against the published settings, then handed to the staging object together
 * with its forward edit and the reverse of it. Recovery takes the same path with a recorded edit,
 * but checks the current unit set where a new change checks revisions. Direct mutation is refused
 * with a retry delay.
 */
#include "kelvanor-desk-model/state/unit_system_feature.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"

namespace kelvanor::desk::settings_units {

namespace {

using application::ErrorCode;
namespace kinds = application::kinds;

constexpr const char* set_description =
    "Change Metric/Imperial display preferences using app_settings.inspect's revision. Prepare "
    "replacement plot/widget caches before the visible change. Preserve explicit display units, "
    "source units, layout and other preferences. Initial bounds: one window, no registered live "
    "outings, 16 channels, 256 lap caches, 16 pages and eight tables. Does not change raw "
    "telemetry units. Supports scoped assistant recovery.";

// Swaps the two ends: Metric to Imperial becomes Imperial to Metric. Reversing twice gives the
// first edit back.
Edit reversed(const Edit& edit) {
    return {.before = edit.after, .after = edit.before};
}

}  // namespace

const application::UnitEnumSpec& unit_enum_spec(UnitSet) {
    static const application::UnitEnumSpec spec{
        .name = "UnitSystemSchema",
        .identity = "kelvanor_desk::settings::units::UnitSet",
        .names = {"Metric", "Imperial"}};
    return spec;
}

const application::RecordSpec<Arguments>& Arguments::spec() {
    static const auto spec = application::declare_record<Arguments>(
        {.name = "Arguments", .identity = "kelvanor_desk::settings::units::Arguments"},
        {application::field<&Arguments::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Arguments::unit_set, application::UnitEnum<UnitSet>>("unit_set")});
    return spec;
}

// An edit is decoded again from its recorded form during recovery, and keys it does not know are
// skipped there rather than refused.
const application::RecordSpec<Edit>& Edit::spec() {
    static const auto spec = application::declare_record<Edit>(
        {.name = "Edit",
         .identity = "kelvanor_desk::settings::units::Edit",
         .unknown_keys = application::UnknownKeys::skip},
        {application::field<&Edit::before, application::UnitEnum<UnitSet>>("before"),
         application::field<&Edit::after, application::UnitEnum<UnitSet>>("after")});
    return spec;
}

application::FeatureDescriptor UnitSystemFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = unit_system_feature_id;
    feature.description = "Prepared application display-unit changes";
    feature.version = 1;
    auto set = application::register_typed_operation<application::Record<Arguments>>(
        "set", set_description, application::ExecutionClass::bounded_ui_commit);
    // Its edit record (the unit set before and after) is what the assistant's undo replays.
    set.undoable = true;
    feature.operations.push_back(std::move(set));
    feature.capture = false;
    return feature;
}

// The published document is passed through unchanged; the second argument plays no part.
application::Outcome UnitSystemFeature::read(const Json& document, Json) const {
    return document;
}

// Refuses every call with a retryable busy error, whatever the request holds, because this
// feature's changes go through prepare_commit and recover.
application::ChangeOutcome UnitSystemFeature::mutate_publication(
    const Json&, application::MutationRequest) const {
    return std::unexpected(ApplicationError::retry_later(
        ErrorCode::busy, unit_system_mutation_refusal, unit_system_retry_after_ms));
}

application::ChangeOutcome UnitSystemFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    return stage_unit_change(snapshot, std::move(request));
}

application::ChangeOutcome UnitSystemFeature::recover(
    const application::PublishedSnapshot& snapshot, application::RecoveryRecord record) const {
    return stage_unit_recovery(snapshot, std::move(record));
}

// Turns a request into a staged change. Nothing is staged unless the arguments decode, the
// settings can be described and the revisions agree; each failure returns its own error.
std::expected<StagedUnitChange, ApplicationError> UnitSystemFeature::prepare(
    const application::PublishedSnapshot& states, const UnitSystemStaging& staging,
    PreparationRequest request) const {
    auto arguments = application::decode_operation_arguments<application::Record<Arguments>>(
        std::move(request.arguments));
    if (!arguments)
        return std::unexpected(std::move(arguments.error()));
    auto settings = staging.describe_app_settings_publication(states);
    if (!settings)
        return std::unexpected(std::move(settings.error()));
    // Three revisions must be equal: the one the caller names, the one in the request and the one
    // now published. If the caller and the request say 7 but the settings are at 8, the change is
    // refused as a conflict.
    if (arguments->expected_revision != settings->revision ||
        settings->revision != request.revision)
        return std::unexpected(
            ApplicationError::revision_conflict(request.revision, settings->revision));
    // The old unit set comes from the published settings and not from the caller, so the reverse
    // edit leads back to what was really in force. Asking for the unit set already in use still
    // stages an edit, with both ends equal.
    const Edit forward{.before = settings->unit_set, .after = arguments->unit_set};
    return staging.stage(states, std::move(request), forward, reversed(forward));
}

// Replays a recorded edit as a new change. The settings are described before the edit is decoded,
// so a settings error is the one reported when both would fail.
std::expected<StagedUnitChange, ApplicationError> UnitSystemFeature::prepare_recovery(
    const application::PublishedSnapshot& states, const UnitSystemStaging& staging,
    RecoveryRequest recovery) const {
    auto settings = staging.describe_app_settings_publication(states);
    if (!settings)
        return std::unexpected(std::move(settings.error()));
    auto edit = application::decode_operation_arguments<application::Record<Edit>>(
        std::move(recovery.recorded_edit));
    if (!edit)
        return std::unexpected(std::move(edit.error()));
    // The edit applies only from the state it starts at. An edit from Imperial to Metric is
    // refused when the settings already show Metric, since something else has changed them in the
    // meantime.
    if (settings->unit_set != edit->before)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, unit_system_changed_message));
    // The request is copied and given the current revision, because the settings may have moved on
    // since the edit was recorded; the unit set test above is what guards against a stale replay.
    PreparationRequest request = recovery.request;
    request.revision = settings->revision;
    // Passing the reverse as well lets a recovery be undone in its turn.
    return staging.stage(states, std::move(request), *edit, reversed(*edit));
}

}  // namespace kelvanor::desk::settings_units
