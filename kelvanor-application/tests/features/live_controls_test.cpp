/*
 * Checks the controls that pause or resume following and that disconnect a live connection. Each
 * request is prepared against a view built from outings, and success attaches a FollowPlan or a
 * DisconnectPlan. The helpers share one connection id and revision 9, so a request finds its
 * outing unless a test breaks that link. The tests stop at the plan; no connection is opened or
 * closed.
 */
#include "kelvanor-application/features/live_controls.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

const Uuid connection = *parse_uuid("dddddddd-0000-4000-8000-000000000004");

// The three flags are easy to swap at a call: their order is reception_stopped, enabled,
// following.
Json outing(std::string state, bool stopped, bool enabled, bool following) {
    return Json{{"connection", connection.to_string()},
                {"state", std::move(state)},
                {"reception_stopped", stopped},
                {"enabled", enabled},
                {"following", following}};
}

// The registered count is passed apart from the list, so a test can push either one over the limit
// by itself.
Json live_view(Json outings, std::uint64_t registered = 1) {
    return Json{
        {"control_revision", 9}, {"registered_count", registered}, {"outings", std::move(outings)}};
}

// The request's own expected_revision is left unset, so only the one inside the arguments is
// compared with the view. The client is a default Uuid, which no test here reads back.
ChangeOutcome control(const Json& view, std::string operation, Json arguments) {
    return prepare_live_control(view,
                                MutationRequest{.feature = "live",
                                                .operation = std::move(operation),
                                                .arguments = std::move(arguments)},
                                Uuid());
}

Json follow(bool following, std::uint64_t revision = 9) {
    return Json{{"expected_revision", revision},
                {"connection", connection.to_string()},
                {"following", following}};
}

TEST(LiveControls, FollowingIsResumedOnlyOnAnActiveConnection) {
    struct Case {
        const char* name;
        Json outing;
        bool following;
        bool eligible;
    };
    // Pausing is accepted even on a stopped, disabled connection, and so is resuming one that
    // already follows. A real resume needs both an enabled outing and an active state:
    // "disconnected" and "finished" fail although enabled, and "receiving" fails when disabled.
    const Case cases[] = {
        {"pausing a stopped connection", outing("finished", true, false, true), false, true},
        {"resuming one that follows", outing("disconnected", true, false, true), true, true},
        {"resuming a receiving one", outing("receiving", false, true, false), true, true},
        {"resuming a disconnected one", outing("disconnected", false, true, false), true, false},
        {"resuming a finished one", outing("finished", false, true, false), true, false},
        {"resuming a disabled one", outing("receiving", false, false, false), true, false},
    };
    for (const Case& c : cases) {
        auto staged =
            control(live_view(Json::array({c.outing})), "set_following", follow(c.following));
        // A mismatch does not end the test, and the branch below looks at the actual result, so
        // the remaining cases still run.
        EXPECT_EQ(staged.has_value(), c.eligible) << c.name;
        if (staged) {
            auto plan = staged->attached.as<FollowPlan>();
            ASSERT_TRUE(plan) << c.name;
            EXPECT_EQ(plan->following, c.following) << c.name;
            // No recovery data is kept, in line with the descriptors not being undoable.
            EXPECT_EQ(staged->summary["recovery_bytes"], 0) << c.name;
        } else {
            EXPECT_EQ(staged.error().message,
                      "Following requires an enabled, active live connection.")
                << c.name;
        }
    }
}

TEST(LiveControls, DisconnectIsPreparedEvenWhenReceptionStoppedAlready) {
    auto staged =
        control(live_view(Json::array({outing("finished", true, true, false)})), "disconnect",
                {{"expected_revision", 9}, {"connection", connection.to_string()}});
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    auto plan = staged->attached.as<DisconnectPlan>();
    ASSERT_TRUE(plan);
    // The plan carries the flag from the outing, so whoever applies it can tell that reception had
    // already ended.
    EXPECT_TRUE(plan->reception_stopped);
    EXPECT_EQ(plan->expected_revision, 9u);
}

TEST(LiveControls, RefusalsNameTheirReason) {
    const Json one = Json::array({outing("receiving", false, true, false)});
    // `count` outings, the last one the connection the calls name.
    auto outings = [&](std::size_t count) {
        Json list = Json::array();
        // Starts at 1 to leave room for the named connection: outings(17) is 16 strangers with
        // random ids plus that one. The count must be at least 1, because the named outing is
        // added regardless.
        for (std::size_t i = 1; i < count; ++i) {
            Json other = one[0];
            other["connection"] = Uuid::random_v4().to_string();
            list.push_back(std::move(other));
        }
        list.push_back(one[0]);
        return list;
    };
    const Json sixteen = outings(16);
    const Json seventeen = outings(17);
    struct Case {
        const char* name;
        Json view;
        std::string operation;
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    // The limit of 16 is applied twice: 17 outings with 16 registered is refused, and so is one
    // outing with 17 registered. Both give the same message, so two cases are needed to tell that
    // each count is checked.
    const std::vector<Case> cases = {
        {"an unknown control", live_view(one), "reconnect", follow(true), ErrorCode::not_found,
         "Unknown live control."},
        {"a stale revision", live_view(one), "set_following", follow(true, 8), ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
        {"seventeen outings", live_view(seventeen, 16), "set_following", follow(false),
         ErrorCode::busy, "Live controls currently support up to 16 connections."},
        {"seventeen registered", live_view(one, 17), "set_following", follow(false),
         ErrorCode::busy, "Live controls currently support up to 16 connections."},
        {"a connection that is gone", live_view(Json::array()), "set_following", follow(false),
         ErrorCode::not_found, "This live connection is no longer available."},
        {"nothing published", Json(nullptr), "set_following", follow(false),
         ErrorCode::invalid_arguments, ""},
    };
    for (const Case& c : cases) {
        auto staged = control(c.view, c.operation, c.arguments);
        ASSERT_FALSE(staged.has_value()) << c.name;
        EXPECT_EQ(staged.error().code, c.code) << c.name;
        // An empty message means that only the error code is fixed, as in the case where nothing
        // is published.
        if (!c.message.empty()) {
            EXPECT_EQ(staged.error().message, c.message) << c.name;
        }
    }
    // The details give both sides of the conflict: 8 from the request and 9 from the view.
    auto conflict = control(live_view(one), "set_following", follow(true, 8));
    EXPECT_EQ(conflict.error().details["expected_revision"], 8);
    EXPECT_EQ(conflict.error().details["actual_revision"], 9);
    // Exactly 16 of both still passes, and the named connection is found although it is last in
    // the list.
    EXPECT_TRUE(control(live_view(sixteen, 16), "set_following", follow(false)).has_value());
}

TEST(LiveControls, TheTwoOperationsAreNeitherUndoableNorReadOnly) {
    // Both operations change state, hence not read-only, and both share the execution class of
    // connect.
    for (const OperationDescriptor& operation :
         {set_following_descriptor(), disconnect_descriptor()}) {
        EXPECT_EQ(operation.execution, ExecutionClass::bounded_ui_commit);
        EXPECT_FALSE(operation.undoable);
        EXPECT_FALSE(operation.read_only);
    }
}

}  // namespace
}  // namespace kelvanor::application
