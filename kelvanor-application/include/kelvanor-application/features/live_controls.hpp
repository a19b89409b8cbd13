#pragma once

// The two revision-checked commands of the `live` feature that change a live
// connection: `disconnect` (stop reception and analysis following) and
// `set_following` (pause or resume following). They are checked here against
// the published `live` state and staged as a control plan that the live link
// commits on the UI thread; both are idempotent and record no history.
//
// Refusals: not_found "Unknown live control."; the decoder's text; a stale
// revision, conflict "The object changed; inspect it before retrying."; busy
// (250 ms) "Live controls currently support up to 16 connections."; not_found
// "This live connection is no longer available."; unavailable "Following
// requires an enabled, active live connection.".

#include <array>

#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

inline constexpr std::size_t live_control_connection_limit = 16;

struct DisconnectPlan {
    Uuid connection;
    std::uint64_t expected_revision = 0;
    bool reception_stopped = false;  // as seen at preparation
};

struct FollowPlan {
    Uuid client;  // nil when the caller named none
    std::uint64_t expected_revision = 0;
    Uuid connection;
    bool following = false;      // requested
    bool was_following = false;  // as seen at preparation
};

// The staged change carries the plan as its attached payload and costs no recovery.
ChangeOutcome prepare_live_control(const Json& live_state, MutationRequest request,
                                   const Uuid& client);

// The descriptors of the two operations, in the live feature's order.
OperationDescriptor set_following_descriptor();
OperationDescriptor disconnect_descriptor();

}  // namespace kelvanor::application
