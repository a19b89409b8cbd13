/*
 * Exercises the parts of live telemetry that can be tested without a network: sharing a turn
 * between connections, the wake signal, checking a stream header against its subscription, the
 * health counters and the live feature's answers. Time comes from a test clock that the tests
 * advance by hand, so budgets and one-second windows come out the same on every run. The header
 * tests build one header, derive a matching subscription from it and then spoil one thing at a
 * time. The feature tests hand over small JSON documents in place of a running application, with
 * revision numbers deciding whether an answer is current.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/features/live_controls.hpp"
#include "kelvanor-desk/live_telemetry/application.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/pipeline.hpp"
#include "support/base64_encoding.hpp"
#include "support/test_app.hpp"
#include "ui-framework/clock.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

// Three busy connections whose batches take 0.8 ms each on the test clock: two batches fit a
// turn, and the next turn starts after the last one served.
TEST(LiveTurns, RoundRobinSharesTheBudgetAndCarriesThePositionOver) {
    // Time moves only when a batch advances this clock, so the number of batches in a turn follows
    // from their durations alone.
    kui::TestClock clock;
    // The cursor lives outside the turns and is passed to each of them; it is the only thing that
    // tells a turn where the last one stopped.
    std::uint64_t cursor = 0;
    std::vector<std::size_t> served;
    const auto apply = [&](std::size_t index) {
        served.push_back(index);
        clock.advance(std::chrono::microseconds(800));
        return true;
    };
    // Each batch reports progress, so idleness never ends these turns; the budget does. After
    // three batches 2.4 ms have passed and a fourth is not started.
    for (int turn = 0; turn < 3; ++turn)
        round_robin_turn(3, cursor, clock, clock.now(), apply);
    // 0.8, 1.6 and 2.4 ms: the third batch of a turn starts at 1.6 ms, within the budget.
    EXPECT_EQ(served, (std::vector<std::size_t>{0, 1, 2, 0, 1, 2, 0, 1, 2}));

    // The first half would look the same if each turn began again at connection 0. Slower batches
    // leave a turn unfinished, which makes the carried position visible.
    served.clear();
    cursor = 0;
    const auto slower = [&](std::size_t index) {
        served.push_back(index);
        // Batches start at 0 and 1.1 ms; a third would start at 2.2 ms, past the budget. What
        // counts is when a batch starts: one that has started runs to its end.
        clock.advance(std::chrono::microseconds(1100));
        return true;
    };
    for (int turn = 0; turn < 3; ++turn)
        round_robin_turn(3, cursor, clock, clock.now(), slower);
    // The turns serve 0 1, then 2 0, then 1 2. Without the carried cursor this would read 0 1 0 1
    // 0 1 and connection 2 would starve.
    EXPECT_EQ(served, (std::vector<std::size_t>{0, 1, 2, 0, 1, 2}));
}

// A connection that reports progress restarts the count of idle ones, so a turn with time left
// ends only after a full round without progress.
TEST(LiveTurns, ATurnEndsAfterEveryConnectionWasIdleOnce) {
    kui::TestClock clock;
    // The cursor is a running count and not an index: 5 is already past the four connections and
    // must still select one of them.
    std::uint64_t cursor = 5;
    std::size_t calls = 0;
    // The second call alone reports progress. One idle call, one with progress and four idle ones
    // make six, which is also what the turn returns.
    EXPECT_EQ(
        round_robin_turn(4, cursor, clock, clock.now(), [&](std::size_t) { return ++calls == 2; }),
        6u);
    // The cursor moves on by one for each call, idle or not: 5 + 6 = 11.
    EXPECT_EQ(cursor, 11u) << "one progress, then four idle connections in a row";
    // With no connections the turn must return at once, even though the callback would always
    // report progress; there is no index to choose.
    EXPECT_EQ(round_robin_turn(0, cursor, clock, clock.now(), [](std::size_t) { return true; }),
              0u);
}

// An offer runs the callback only when no earlier offer is still waiting to be taken, so a burst
// of offers costs one wake. Taking the signal arms it again, which is why the offer after it wakes
// a second time.
TEST(LiveTurns, TheWakeSignalCoalescesUntilItIsTaken) {
    int wakes = 0;
    WakeSignal signal([&] { ++wakes; });
    EXPECT_TRUE(signal.offer());
    EXPECT_FALSE(signal.offer());
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(signal.take());
    EXPECT_TRUE(signal.offer());
    EXPECT_EQ(wakes, 2);
}

// Builds the header that the checks below treat as correct. The ids are fixed, so their text forms
// are the same on every run.
telemetry::AklnStreamHeader session_header() {
    telemetry::AklnStreamHeader header;
    header.protocol = telemetry::supported_protocol();
    header.logical_session_id = {0xab, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    header.stream_epoch_id = {0xcd, 1};
    header.mandatory_channel_names = telemetry::MandatoryChannelNames::for_system("t");
    for (const char* name : {"speed", "heading", "latitude", "longitude", "distance"})
        header.channels.push_back({telemetry::ChannelName("t", name),
                                   telemetry::CanonicalUnit::None, telemetry::ChannelType::Float});
    // The fingerprint covers the mandatory names and the channel list, so it has to be computed
    // after both are filled in.
    header.schema_fingerprint =
        telemetry::schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

// Derives each checked field from the header itself, so the pair agrees until a test changes one
// side. The header travels as base64 of its encoded frame, with sequence 0.
LiveSubscriptionStream subscription_of(const telemetry::AklnStreamHeader& header) {
    const auto bytes = *telemetry::encode_frame(header, 0);
    return {.id = "sub-1",
            .sdp_answer = "",
            .akln_header = encode_base64(bytes),
            .protocol_version = 3,
            .schema_fingerprint = lower_hex(header.schema_fingerprint),
            .logical_session_id = uuid_text(header.logical_session_id),
            .epoch_id = uuid_text(header.stream_epoch_id),
            .expires_at = ""};
}

TEST(LiveHeaderCheck, TheHeaderMustDecodeAgreeWithItsSubscriptionAndItsSession) {
    const auto header = session_header();
    const LiveSubscriptionStream good = subscription_of(header);
    const std::string session = good.logical_session_id;
    // The untouched pair must pass first; otherwise the refusals below could come from a fault
    // shared by all the cases.
    ASSERT_EQ(validate_live_header(good, session), header);
    // Changes a fresh copy of the good subscription, so each case differs from it in one respect
    // and its message can be put down to that.
    auto with = [&](auto change) {
        LiveSubscriptionStream s = good;
        change(s);
        return s;
    };
    // A whole, valid header frame with one extra byte. It is refused as a mismatch and not as
    // unreadable, so bytes left over after the header count.
    auto bytes = *telemetry::encode_frame(header, 0);
    bytes.push_back(0);
    // Despite its name this holds an encoded state snapshot: a well-formed frame of another kind,
    // which gets a message of its own.
    const auto samples = telemetry::encode_frame(telemetry::AklnStateSnapshot{}, 1).value();
    // The same fingerprint in capitals. The comparison is of exact text, so the lower-case form is
    // part of the agreement.
    std::string upper = good.schema_fingerprint;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(c));
    const struct {
        const char* name;
        LiveSubscriptionStream subscription;
        std::string expected_session;
        const char* message;
    } cases[] = {
        {"not base64", with([](auto& s) { s.akln_header = "@@@@"; }), session,
         invalid_header_message},
        {"stray bits", with([](auto& s) {
             s.akln_header.back() = 'B';
             s.akln_header += "==";
         }),
         session, invalid_header_message},
        {"not a header", with([&](auto& s) { s.akln_header = encode_base64(samples); }), session,
         not_a_header_message},
        {"a byte after the header", with([&](auto& s) { s.akln_header = encode_base64(bytes); }),
         session, header_mismatch_message},
        {"protocol 2", with([](auto& s) { s.protocol_version = 2; }), session,
         header_mismatch_message},
        {"upper-case fingerprint", with([&](auto& s) { s.schema_fingerprint = upper; }), session,
         header_mismatch_message},
        {"other epoch", with([](auto& s) { s.epoch_id.back() = '9'; }), session,
         header_mismatch_message},
        {"a new device session", good, "00000000-0000-0000-0000-000000000000", new_session_message},
    };
    // The message separates the cases, while the terminal flag is the same for all: trying the
    // same header again would not help.
    for (const auto& c : cases) {
        const auto checked = validate_live_header(c.subscription, c.expected_session);
        ASSERT_FALSE(checked.has_value()) << c.name;
        EXPECT_EQ(checked.error().message, c.message) << c.name;
        EXPECT_TRUE(checked.error().terminal) << c.name;
    }
}

// A cut may shorten the text further than asked, but never leaves half a character. The two-byte
// character sits at offsets 1023 and 1024, so a cut at 1024 would split it and the result stops at
// 1023.
TEST(LiveHealth, ErrorsAreCutAtACharacterBoundary) {
    std::string message(1023, 'a');
    message += "\xc3\xa9";  // two bytes across the limit
    message += std::string(975, 'b');
    EXPECT_EQ(cut_at_character(message, 1024).size(), 1023u);
    EXPECT_EQ(cut_at_character("short", 1024), "short");
}

// The clock stands at 0, 500, 600 and 1700 ms at the four marks. The one at 500 ms falls within a
// second of the first and adds nothing; the forced one at 600 ms counts regardless; the last comes
// 1100 ms after that and counts again.
TEST(LiveHealth, OrdinaryObservationsCoalesceToOneASecondForcedOnesAlwaysCount) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    install_live_health(app);
    mark_live_health_observation(app, false);
    EXPECT_EQ(live_health_observations(app), 1u);
    test_app.advance_clock(std::chrono::milliseconds(500));
    mark_live_health_observation(app, false);
    EXPECT_EQ(live_health_observations(app), 1u);
    test_app.advance_clock(std::chrono::milliseconds(100));
    mark_live_health_observation(app, true);
    EXPECT_EQ(live_health_observations(app), 2u);
    // Two observations have counted by now, but the control revision stands at 1, for the forced
    // one.
    EXPECT_EQ(live_health_control_revision(app), 1u);
    test_app.advance_clock(std::chrono::milliseconds(1100));
    mark_live_health_observation(app, false);
    EXPECT_EQ(live_health_observations(app), 3u);
    // The document's revision is the observation count, so a reader can compare it with the latest
    // count to see whether it is stale.
    const application::Json document = write_live_health(snapshot_live_health(app));
    EXPECT_EQ(document["revision"], 3u);
    EXPECT_EQ(document["status"], "complete");
    EXPECT_EQ(document["limit"], 16u);
}

// The answer is made from the document passed in, and the shared latest revision only tells
// whether that document is still current.
TEST(LiveFeature, InspectAnswersFromThePublishedDocumentOnly) {
    auto observations = std::make_shared<application::LatestRevision>();
    LiveFeature feature(observations);
    const auto descriptor = feature.descriptor();
    ASSERT_EQ(descriptor.operations.size(), 4u);
    EXPECT_EQ(descriptor.operations[0].name, "inspect");
    EXPECT_EQ(descriptor.operations[1].name, "set_following");
    EXPECT_EQ(descriptor.operations[2].name, "disconnect");
    EXPECT_EQ(descriptor.operations[3].name, "connect");
    // The latest revision is now 2 while the document below carries 1, so a plain inspect is
    // refused as outdated.
    observations->raise_to(2);
    application::Json document = {{"revision", 1}, {"control_revision", 0}};
    const auto older =
        feature.read_published("inspect", document, nullptr, application::Json::object());
    ASSERT_FALSE(older);
    EXPECT_EQ(older.error().message, live_newer_message);
    // With allow_older the same document is returned, marked as not the latest so the caller can
    // still tell.
    const auto allowed =
        feature.read_published("inspect", document, nullptr, {{"allow_older", true}});
    ASSERT_TRUE(allowed);
    EXPECT_EQ((*allowed)["is_latest"], false);
    const auto unknown = feature.read_published("inspect", document, nullptr, {{"other", 1}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code, application::ErrorCode::invalid_arguments);
}

// Pins the exact wording of argument errors: a wrong type, an unknown field and a value that is no
// object at all. The revision is not behind here, so nothing but the arguments can cause the
// refusal.
TEST(LiveFeature, InspectArgumentsAreReadAsEveryRecordIs) {
    LiveFeature feature(std::make_shared<application::LatestRevision>());
    const application::Json document = {{"revision", 0}, {"control_revision", 0}};
    struct Case {
        const char* arguments;
        const char* message;
    };
    for (const Case& c : {
             Case{R"({"allow_older":"yes"})", "invalid type: string \"yes\", expected a boolean"},
             Case{R"({"other":1})", "unknown field `other`, expected `allow_older`"},
             Case{"null", "invalid type: null, expected struct Inspect"},
         }) {
        const auto answer = feature.read_published("inspect", document, nullptr,
                                                   application::Json::parse(c.arguments));
        ASSERT_FALSE(answer) << c.arguments;
        EXPECT_EQ(answer.error().code, application::ErrorCode::invalid_arguments) << c.arguments;
        EXPECT_EQ(answer.error().message, c.message) << c.arguments;
    }
}

// A resume asked for by an assistant is prepared for that client, so the analysis of the lap it
// follows waits in that client's place among the analysis jobs; the program's own calls carry
// the nil client.
TEST(LiveFeature, AResumeIsPreparedForTheClientThatAskedForIt) {
    LiveFeature feature(std::make_shared<application::LatestRevision>());
    const application::Uuid connection =
        *application::parse_uuid("dddddddd-0000-4000-8000-000000000004");
    // The smallest state in which a resume can be prepared: one registered outing that is
    // receiving, enabled and not yet following. Its control revision of 3 matches the
    // expected_revision in the request.
    application::PublishedSnapshot snapshot;
    snapshot.documents["live"] = std::make_shared<const application::Json>(application::Json{
        {"control_revision", 3},
        {"registered_count", 1},
        {"outings", application::Json::array({{{"connection", connection.to_string()},
                                               {"state", "receiving"},
                                               {"reception_stopped", false},
                                               {"enabled", true},
                                               {"following", false}}})}});
    for (const application::Uuid client :
         {*application::parse_uuid("cccccccc-0000-4000-8000-000000000003"), application::Uuid{}}) {
        // Preparing returns a staged result with the follow plan attached, and the client must
        // have reached that plan. The snapshot is the same for both clients, so only the request
        // can make the difference.
        const auto staged = feature.prepare_commit(
            snapshot,
            application::MutationRequest{.feature = "live",
                                         .operation = "set_following",
                                         .arguments = {{"expected_revision", 3},
                                                       {"connection", connection.to_string()},
                                                       {"following", true}},
                                         .client = client});
        ASSERT_TRUE(staged.has_value()) << staged.error().message;
        const auto plan = staged->attached.as<application::FollowPlan>();
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->client, client) << client.to_string();
    }
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
