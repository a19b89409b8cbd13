/*
 * Describes the playback operations, answers reads of the published playback state, and turns a
 * configure call into a staged change. Both request paths decode JSON into typed records first and
 * return the first error they meet as the outcome. The methods are const: a read answers from the
 * document and snapshot it is given together with latest_, while a configure call computes the new
 * controls and hands them back in a payload without applying them here.
 */
#include "kelvanor-application/features/playback_feature.hpp"

#include "call_revision.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/playback/configure_check.hpp"
#include "kelvanor-application/records/playback/playback_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

namespace pb = records::playback;

}  // namespace

FeatureDescriptor PlaybackFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = "playback";
    feature.description = "Native playback and audio controls";
    feature.version = 1;
    // The operation name configure must match the string that mutate_publication compares against,
    // or the call ends in not_found.
    feature.operations.push_back(
        register_table_operation("playback", "inspect",
                                 "Inspect published play/pause, speed, volume, mute and "
                                 "availability without reading UI entities, "
                                 "seeking or refreshing the view. Cursor positions and lap "
                                 "identities are in selection.inspect.",
                                 ExecutionClass::published_read));
    feature.operations.push_back(
        register_table_operation("playback", "configure",
                                 "Set play/pause, speed (0.25..4), volume (0..1) or mute using "
                                 "playback.inspect's revision. Uses the "
                                 "native controls. Setting volume unmutes unless muted is "
                                 "explicitly supplied. Playback uses the current "
                                 "reference/first selected lap. Starting requires completed data; "
                                 "live following is separate. Does not "
                                 "select laps, seek, load clips or control recording. Playback "
                                 "changes are not history entries. Initial "
                                 "bounds: 16 selected laps and 16 clips.",
                                 ExecutionClass::bounded_ui_commit));
    return feature;
}

Outcome PlaybackFeature::read_published(std::string_view, const Json& document,
                                        const SnapshotRef& snapshot, Json arguments) const {
    auto inspect = decode_operation_arguments<Record<pb::Inspect>>(std::move(arguments));
    if (!inspect)
        return std::unexpected(std::move(inspect.error()));
    // allow_older comes from the caller's arguments, which is why they are decoded before the
    // revision is checked.
    auto revision =
        check_published_revision(document, latest_.get(), inspect->allow_older,
                                 {.pending = "Playback publication is pending.",
                                  .newer = "Newer playback controls are awaiting publication."});
    if (!revision)
        return std::unexpected(std::move(revision.error()));
    return published_read_answer("playback", document, *revision, latest_.get(), snapshot.get());
}

ChangeOutcome PlaybackFeature::mutate_publication(const Json& document,
                                                  MutationRequest request) const {
    if (request.operation != "configure") {
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown playback operation."));
    }
    auto state = decode_operation_arguments<Record<pb::View>>(Json(document));
    if (!state) {
        return std::unexpected(state.error());
    }
    // Read from the whole request before the next statement moves its arguments out.
    const auto requested = call_revision(request);
    auto arguments =
        decode_operation_arguments<Record<pb::Configure>>(std::move(request.arguments));
    if (!arguments) {
        return std::unexpected(arguments.error());
    }
    // A call without its own revision falls back on the one in its arguments, so the comparison
    // then passes by construction. With call revision 7 and expected_revision 6 the result is
    // revision_conflict(7, 6); with no call revision, call becomes 6 and the code goes on.
    const std::uint64_t call = requested.value_or(arguments->expected_revision);
    if (arguments->expected_revision != call) {
        return std::unexpected(
            ApplicationError::revision_conflict(call, arguments->expected_revision));
    }
    auto controls = pb::apply_configure(*state, *arguments);
    if (!controls) {
        return std::unexpected(controls.error());
    }
    // The recovery fields stay null and 0 because playback changes are not history entries.
    Json summary = Json::object();
    summary["forward"] = nullptr;
    summary["inverse"] = nullptr;
    summary["recovery_bytes"] = 0;
    // The payload keeps the arguments, the state they were applied to and the resulting controls
    // together, behind a pointer to const so that holders share one unchanging copy.
    return StagedChange{std::move(summary), Payload::of(std::make_shared<const PlaybackChange>(
                                                PlaybackChange{*arguments, *state, *controls}))};
}

}  // namespace kelvanor::application
