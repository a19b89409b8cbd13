/*
 * Checks how a request to connect a live session is validated and staged, and which limits a
 * discovered device must meet. A published view and a set of arguments go through
 * prepare_live_control, which gives back either a ConnectCommand with a JSON summary or an error.
 * View and arguments both default to revision 9, so a plain pair is accepted and a refusal comes
 * from the one thing a test changes.
 */
#include "kelvanor-application/features/live_connect.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/features/live_controls.hpp"

namespace kelvanor::application {
namespace {

const Uuid client = *parse_uuid("cccccccc-0000-4000-8000-000000000003");

// live_view publishes neither a track revision nor an authorization generation, so the 2 and the 5
// are not compared with the view during staging.
Json connect_arguments(std::uint64_t revision = 9) {
    return {{"expected_revision", revision},
            {"expected_track_revision", 2},
            {"expected_authorization_generation", 5},
            {"organization_id", "org-1"},
            {"device_id", "dev_7"},
            {"logical_session_id", "s-42"},
            {"track_context", "stream"},
            {"following", true}};
}

// The outings stay empty whatever count is given, so the capacity checks here rest on
// registered_count alone.
Json live_view(std::uint64_t registered, std::uint64_t revision = 9) {
    return {{"control_revision", revision},
            {"registered_count", registered},
            {"outings", Json::array()}};
}

// `accepted` fills the expected_revision of the request itself, which is separate from the
// argument of the same name. Left empty, only the argument is compared with the view.
ChangeOutcome connect(const Json& view, Json arguments,
                      std::optional<std::uint64_t> accepted = std::nullopt) {
    return prepare_live_control(view,
                                MutationRequest{.feature = "live",
                                                .operation = "connect",
                                                .arguments = std::move(arguments),
                                                .expected_revision = accepted},
                                client);
}

TEST(LiveConnect, AnExactSessionIsStagedUnderANewConnectionIdentity) {
    // With 15 registered there is room for one more; 16 is refused as full in the table further
    // down.
    const auto staged = connect(live_view(15), connect_arguments());
    ASSERT_TRUE(staged) << staged.error().message;
    const auto command = staged->attached.as<ConnectCommand>();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->client, client);
    EXPECT_EQ(command->arguments.device_id, "dev_7");
    EXPECT_EQ(command->arguments.track_context,
              records::live_controls::connect::TrackContext::stream);
    EXPECT_TRUE(command->arguments.following);
    // The connection id is made during staging and appears nowhere in the request, so the summary
    // is where a caller reads it.
    EXPECT_EQ(staged->summary["target"], command->connection.to_string());
    EXPECT_EQ(staged->summary["recovery_bytes"], 0);
    // The same arguments staged again give another connection id, so the id is not derived from
    // the device or session.
    const auto again = connect(live_view(0), connect_arguments());
    EXPECT_NE(again->attached.as<ConnectCommand>()->connection, command->connection);
}

TEST(LiveConnect, RefusalsNameTheirRule) {
    const std::string ids =
        "Use exact organization, device and logical-session IDs from live-device discovery.";
    // Changes one key in a fresh valid request, so each case has a single defect. The key must be
    // spelled as in connect_arguments, since a different one would be added and leave the original
    // value in place.
    auto with = [](const char* key, Json value) {
        Json arguments = connect_arguments();
        arguments[key] = std::move(value);
        return arguments;
    };
    Json without_following = connect_arguments();
    without_following.erase("following");
    struct Case {
        const char* name;
        Json view;
        Json arguments;
        std::optional<std::uint64_t> accepted;
        ErrorCode code;
        std::string message;
    };
    // A revision conflict can come from either side: the view moved on to 10 while the argument
    // says 9, or the request's own revision is 8 while view and argument agree on 9. The id cases
    // cover an empty text, one character over the limit, a dot, and an accented letter written as
    // two UTF-8 bytes.
    const Case cases[] = {
        {"a full capacity", live_view(16), connect_arguments(), std::nullopt, ErrorCode::busy,
         "Live connection capacity is full. Remove an outing in Kelvanor before adding another."},
        {"a stale revision", live_view(0, 10), connect_arguments(), std::nullopt,
         ErrorCode::conflict, "The object changed; inspect it before retrying."},
        {"another accepted revision", live_view(0), connect_arguments(), 8, ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
        {"an empty id", live_view(0), with("device_id", ""), std::nullopt,
         ErrorCode::invalid_arguments, ids},
        {"257 characters", live_view(0), with("organization_id", std::string(257, 'o')),
         std::nullopt, ErrorCode::invalid_arguments, ids},
        {"a dot", live_view(0), with("logical_session_id", "s.1"), std::nullopt,
         ErrorCode::invalid_arguments, ids},
        {"a non-ASCII letter", live_view(0), with("device_id", "d\xC3\xA9v"), std::nullopt,
         ErrorCode::invalid_arguments, ids},
    };
    for (const Case& c : cases) {
        const auto refused = connect(c.view, c.arguments, c.accepted);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
    }
    // A conflict reports the revision that was found, 10, and carries no retry delay. A full
    // capacity does carry one, 250 ms.
    const auto stale = connect(live_view(0, 10), connect_arguments());
    EXPECT_EQ(stale.error().retry_after_ms, std::nullopt);
    EXPECT_EQ(stale.error().details.at("actual_revision"), 10);
    const auto full = connect(live_view(16), connect_arguments());
    EXPECT_EQ(full.error().retry_after_ms, 250u);
    // 256 characters is the longest accepted id, one less than the refused case above.
    EXPECT_TRUE(connect(live_view(0), with("organization_id", std::string(256, 'o'))));
    // The decoder refuses what the record cannot hold.
    for (const Json& bad : {with("track_context", "selected_track"), without_following}) {
        const auto refused = connect(live_view(0), bad);
        ASSERT_FALSE(refused) << bad.dump();
        EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    }
}

TEST(LiveConnect, ADiscoveredDeviceMustBeExactAndBounded) {
    // Name and session id sit exactly on their limits of 1024 and 256. The start time is free text
    // and the last activity is empty, which shows that neither is validated.
    const LiveDevice good{.device_id = "dev-1",
                          .device_name = std::string(1024, 'n'),
                          .telemetry_stream_id = "stream_1",
                          .logical_session_id = std::string(256, 's'),
                          .epoch_id = "e1",
                          .started_at = "not checked",
                          .last_activity_at = ""};
    EXPECT_TRUE(check_live_device(good));
    // Works on a copy, so the changes do not add up from one case to the next.
    auto changed = [&](auto change) {
        LiveDevice device = good;
        change(device);
        return check_live_device(device);
    };
    const std::string id = "Use an exact cloud resource ID returned by the catalog.";
    const std::string name = "The live device name exceeds the bounded connection view.";
    // Ids and the name have separate messages. The bytes C2 85 encode U+0085, a control character
    // outside ASCII, which is refused just like the newline.
    const std::pair<std::expected<void, ApplicationError>, std::string> cases[] = {
        {changed([](LiveDevice& d) { d.epoch_id = ""; }), id},
        {changed([](LiveDevice& d) { d.telemetry_stream_id = std::string(257, 't'); }), id},
        {changed([](LiveDevice& d) { d.device_id = "a/b"; }), id},
        {changed([](LiveDevice& d) { d.device_name = std::string(1025, 'n'); }), name},
        {changed([](LiveDevice& d) { d.device_name = "Car\n7"; }), name},
        {changed([](LiveDevice& d) { d.device_name = "Car \xC2\x85"; }), name},
    };
    for (const auto& [outcome, message] : cases) {
        ASSERT_FALSE(outcome) << message;
        EXPECT_EQ(outcome.error().message, message);
    }
    // Also a two-byte UTF-8 character, but a letter: names may hold non-ASCII text, unlike the ids
    // in a connect request.
    EXPECT_TRUE(changed([](LiveDevice& d) { d.device_name = "Caf\xC3\xA9"; }));
}

TEST(LiveConnect, TheOperationIsABoundedCommitWithItsPublishedDescription) {
    const OperationDescriptor operation = connect_descriptor();
    EXPECT_EQ(operation.name, "connect");
    EXPECT_EQ(operation.execution, ExecutionClass::bounded_ui_commit);
    // Only the start of the description is fixed, so the text after it can change without failing
    // here.
    EXPECT_TRUE(operation.description.starts_with(
        "Connect an exact session from cloud_catalog.live_devices."));
}

}  // namespace
}  // namespace kelvanor::application
