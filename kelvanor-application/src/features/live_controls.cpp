/*
 * Prepares the live control operations: connect is passed on to prepare_live_connect, while
 * disconnect and set_following are checked here against a snapshot of the live state. Those two
 * share one path: decode the view and the call, compare revisions, bound the number of
 * connections, find the outing, then build a DisconnectPlan or FollowPlan. The function changes
 * nothing itself and returns the plan as the payload of a StagedChange. The descriptors at the end
 * register the operations with the text shown to callers.
 */
#include "kelvanor-application/features/live_controls.hpp"

#include <algorithm>

#include "call_revision.hpp"
#include "kelvanor-application/features/live_connect.hpp"
#include "kelvanor-application/records/live_controls/live_control_records.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

namespace lc = records::live_controls;

constexpr std::string_view feature_id = "live";

// Pausing is always allowed; resuming only a connection that still receives.
bool may_follow(const lc::Outing& outing, bool following) {
    // Only a change from paused to following needs the checks below. An outing that already
    // follows accepts another resume even if its reception has stopped, which keeps repeated
    // requests harmless.
    if (outing.following || !following) {
        return true;
    }
    constexpr std::string_view active[] = {"receiving", "connecting", "reconnecting",
                                           "waiting_for_checkpoint"};
    // All three conditions must hold: a state of "receiving" does not help an outing that is
    // disabled or stopped. The state is compared as exact text, so an unlisted state cannot be
    // resumed.
    return !outing.reception_stopped && outing.enabled &&
           std::find(std::begin(active), std::end(active), outing.state) != std::end(active);
}

// Both plan kinds pass through here as a Payload, so their summaries have the same shape. Unlike
// the summary of a connect, this one names no target.
StagedChange staged_plan(Payload plan) {
    Json summary = Json::object();
    summary["forward"] = nullptr;
    summary["inverse"] = nullptr;
    summary["recovery_bytes"] = 0;
    return StagedChange{std::move(summary), std::move(plan)};
}

// The common form of both decoded argument records, which lets prepare_live_control run its
// revision and lookup checks once for either operation.
struct ControlCall {
    std::uint64_t expected_revision = 0;
    Uuid connection;
    bool following = false;
};

// Any operation other than "disconnect" is decoded as set_following, so the caller has to reject
// unknown names first.
std::expected<ControlCall, ApplicationError> decode_call(std::string_view operation,
                                                         Json arguments) {
    if (operation == "disconnect") {
        auto call = decode_operation_arguments<Record<lc::Disconnect>>(std::move(arguments));
        if (!call) {
            return std::unexpected(call.error());
        }
        // `following` keeps its default of false here; the disconnect path does not read it.
        return ControlCall{.expected_revision = call->expected_revision,
                           .connection = call->connection};
    }
    auto call = decode_operation_arguments<Record<lc::SetFollowing>>(std::move(arguments));
    if (!call) {
        return std::unexpected(call.error());
    }
    return ControlCall{.expected_revision = call->expected_revision,
                       .connection = call->connection,
                       .following = call->following};
}

}  // namespace

ChangeOutcome prepare_live_control(const Json& live_state, MutationRequest request,
                                   const Uuid& client) {
    // Connect leaves before the view is decoded because it has its own arguments and its own
    // capacity test, and there is no existing outing to look up.
    if (request.operation == "connect") {
        return prepare_live_connect(live_state, std::move(request), client);
    }
    // This has to precede decode_call, which would otherwise read an unknown operation as
    // set_following.
    if (request.operation != "disconnect" && request.operation != "set_following") {
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown live control."));
    }
    auto view = decode_operation_arguments<Record<lc::View>>(Json(live_state));
    if (!view) {
        return std::unexpected(view.error());
    }
    // The revision is read first because the following statement moves the arguments out of
    // `request`.
    const auto requested = call_revision(request);
    auto call = decode_call(request.operation, std::move(request.arguments));
    if (!call) {
        return std::unexpected(call.error());
    }
    // A revision given with the request must agree with the one in the arguments: 4 against 5 is a
    // conflict even if the live state is at 5. Without one, the argument's revision is compared
    // with itself and passes.
    const std::uint64_t accepted = requested.value_or(call->expected_revision);
    if (accepted != call->expected_revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(accepted, call->expected_revision));
    }
    // Rejects a call based on an outdated view. If the caller saw revision 5 and the state is now
    // at 6, nothing is staged and the error carries both numbers.
    if (view->control_revision != call->expected_revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(call->expected_revision, view->control_revision));
    }
    // Uses > rather than >= because neither operation adds a connection, so a count exactly at the
    // limit can still be controlled. The registered count and the outing list are tested
    // separately, as the two numbers come from different fields.
    if (view->registered_count > live_control_connection_limit ||
        view->outings.size() > live_control_connection_limit) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Live controls currently support up to 16 connections.",
            ipc_retry_after_ms));
    }
    // The iterator points into the local `view`, so the plans below copy the fields they need
    // instead of keeping a reference to the outing.
    const auto outing =
        std::find_if(view->outings.begin(), view->outings.end(),
                     [&](const lc::Outing& o) { return o.connection == call->connection; });
    if (outing == view->outings.end()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::not_found, "This live connection is no longer available."));
    }
    // Disconnecting has no state requirement. An outing whose reception has already stopped is
    // accepted too, and the plan records that flag.
    if (request.operation == "disconnect") {
        return staged_plan(Payload::of(std::make_shared<const DisconnectPlan>(
            DisconnectPlan{.connection = outing->connection,
                           .expected_revision = call->expected_revision,
                           .reception_stopped = outing->reception_stopped})));
    }
    if (!may_follow(*outing, call->following)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "Following requires an enabled, active live connection."));
    }
    // `was_following` keeps the state seen during preparation next to the requested one. The two
    // can be equal, since a repeated request still produces a plan.
    return staged_plan(Payload::of(
        std::make_shared<const FollowPlan>(FollowPlan{.client = client,
                                                      .expected_revision = call->expected_revision,
                                                      .connection = outing->connection,
                                                      .following = call->following,
                                                      .was_following = outing->following})));
}

OperationDescriptor set_following_descriptor() {
    return register_table_operation(
        feature_id, "set_following",
        "Pause or resume analysis following using live.inspect's control_revision. Packet "
        "arrivals do not change that revision. Resuming after a lap rollover prepares the newest "
        "lap and its channels privately, then preserves manually selected comparisons and the "
        "reference while replacing only the previous follow-owned lap. Reception continues "
        "during preparation. A human seek or selection/context change rejects the older "
        "preparation. Resume requires paused video playback, the main window only, at most 16 "
        "connections and selected laps, and four live sources. Live optimal laps or a required "
        "reference change return busy without changing state. Idempotent; no history entry. "
        "Does not control device recording. An eligible resumed connection takes cursor "
        "ownership; passive reads never change following.",
        ExecutionClass::bounded_ui_commit);
}

// Callers learn the limits from this text alone, and its numbers are written out by hand; keep
// them in step with the checks that enforce them.
OperationDescriptor disconnect_descriptor() {
    return register_table_operation(
        feature_id, "disconnect",
        "Disconnect reception and analysis following, retaining already received telemetry and "
        "the current lap selection. Does not stop device recording. Use live.inspect's "
        "control_revision. Idempotent; no history entry. Currently bounded to 16 live "
        "connections, 16 laps in the target outing and 128 loaded laps overall; track "
        "preparation and a required follow-selection change return busy before disconnecting. "
        "Transport shutdown and queued-frame cleanup run in the background.",
        ExecutionClass::bounded_ui_commit);
}

}  // namespace kelvanor::application
