#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <set>
#include <thread>

#include "live_link_fixture.hpp"
#include "recording_frames.hpp"
#include "support/cloud_test_server.hpp"
#include "support/sign_in_fixtures.hpp"

namespace kelvanor::desk::live::testing {
namespace {

using namespace std::chrono_literals;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::problem_reply;

TestReply refusal(int status, std::optional<std::string> detail = std::nullopt) {
    return problem_reply(status,
                         Json{{"type", "about:blank"},
                              {"title", "refused"},
                              {"status", status},
                              {"code", "refused"},
                              {"detail", detail.value_or("refused with " + std::to_string(status))},
                              {"requestId", "r"}}
                             .dump());
}

// Runs one attempt on a thread of its own.
std::future<LiveLinkOutcome> attempt_of(const LiveAttemptContext& context,
                                        const CancellationToken& token) {
    return std::async(std::launch::async,
                      [context, token] { return create_live_peer(context, 1, token); });
}

TEST_F(LiveLinkTest, AWholeStreamArrivesByteExactAndTheSubscriptionIsDeletedAfterwards) {
    // A real recording, as its device would publish it.
    const auto frames = recording_frames();
    ASSERT_GT(frames.size(), 10u);
    start_device(frames);
    start_server();
    CancellationToken token;
    auto outcome = attempt_of(context(), token);
    ASSERT_TRUE(reception->wait_frames(frames.size(), 60s)) << reception->frames().size();
    EXPECT_EQ(reception->frames(), frames);
    EXPECT_EQ(reception->attempts(), std::vector<std::uint64_t>{1});
    token.cancel();
    ASSERT_EQ(outcome.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(outcome.get().has_value());
    EXPECT_EQ(count_of(*server, delete_route), 1u);
    // The offer went to the cloud with the device's stream id and an idempotency key.
    for (const auto& request : server->requests()) {
        if (request.method + " " + request.target == create_route) {
            const auto body = Json::parse(request.body);
            EXPECT_EQ(body.at("telemetryStreamId"), "stream-1");
            EXPECT_NE(body.at("sdpOffer").get<std::string>().find("webrtc-datachannel"),
                      std::string::npos);
            EXPECT_EQ(request.headers.at("idempotency-key").size(), 36u);
        }
    }
}

TEST_F(LiveLinkTest, APublisherThatFallsSilentEndsTheLinkAfterTheSilenceLimit) {
    const auto frames = numbered_frames(20, 200);
    start_device(frames, {.mode = "silent", .count = 3});
    start_server();
    CancellationToken token;
    auto outcome = attempt_of(context(), token);
    ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready);
    const auto ended = outcome.get();
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(), LiveLinkError::make("Waiting for the publisher to reconnect", false));
    EXPECT_EQ(reception->frames().size(), 3u);
    EXPECT_EQ(count_of(*server, delete_route), 1u);
}

TEST_F(LiveLinkTest, APeerThatDiesMidStreamEndsTheLinkAndKeepsWhatArrived) {
    const auto frames = numbered_frames(50, 300);
    // Sends frames slowly, so that the kill lands in the middle of the stream.
    start_device(frames, {.mode = "all", .interval_ms = 40});
    start_server();
    CancellationToken token;
    auto outcome = attempt_of(context(), token);
    ASSERT_TRUE(reception->wait_frames(10, 30s));
    kill_device();
    ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready);
    const auto ended = outcome.get();
    ASSERT_FALSE(ended.has_value());
    EXPECT_FALSE(ended.error().terminal);
    EXPECT_TRUE(ended.error().message == "Waiting for the publisher to reconnect" ||
                ended.error().message == "Live connection interrupted")
        << ended.error().message;
    const auto received = reception->frames();
    EXPECT_GE(received.size(), 10u);
    EXPECT_LT(received.size(), frames.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i], frames[i]);
    }
    EXPECT_EQ(count_of(*server, delete_route), 1u);
}

TEST_F(LiveLinkTest, AStreamReasonForCancellingTheLinkIsTheLinksEnd) {
    start_device(numbered_frames(5, 100), {.mode = "silent", .count = 5});
    start_server();
    reception->stop_reason = "the publisher restarted its stream";
    CancellationToken token;
    CancellationToken link = token.child();
    auto outcome = attempt_of(context(), link);
    ASSERT_TRUE(reception->wait_frames(5, 30s));
    link.cancel();
    ASSERT_EQ(outcome.wait_for(20s), std::future_status::ready);
    const auto ended = outcome.get();
    // Either the renewal's quiet end or the supervisor's reason decides.
    if (!ended) {
        EXPECT_EQ(ended.error().message, "the publisher restarted its stream");
    }
    EXPECT_EQ(count_of(*server, delete_route), 1u);
}

TEST_F(LiveLinkTest, EachRefusalOfTheCloudEndsTheAttemptWithItsTextStatusAndFinality) {
    struct Case {
        const char* name;
        std::vector<TestReply> create_failures;
        std::map<std::string, std::vector<TestReply>> extra;
        std::string message;
        std::optional<std::uint16_t> status;
        bool terminal;
        std::size_t creates;
        std::size_t deletes;
    };
    const std::vector<Case> cases = {
        {"not found is not retried", {refusal(404)}, {}, "refused with 404", 404, false, 1, 0},
        {"forbidden is terminal", {refusal(403)}, {}, "refused with 403", 403, true, 1, 0},
        {"server errors are tried four times",
         {refusal(500), refusal(500), refusal(500), refusal(500)},
         {},
         "refused with 500",
         500,
         false,
         4,
         0},
        {"the channel may not be the bootstrap channel",
         {},
         {{complete_route, {json_reply(200, R"({"dataChannel":{"name":"t","id":65534}})")}}},
         "The live channel conflicts with its bootstrap channel",
         std::nullopt,
         true,
         1,
         1},
        {"a refused completion ends the attempt",
         {},
         {{complete_route, {refusal(409)}}},
         "refused with 409",
         409,
         true,
         1,
         1},
        {"a refusal that says nothing is shown by its status",
         {refusal(409, "")},
         {},
         "Orsolt Cloud returned 409 Conflict with an unexpected response",
         409,
         true,
         1,
         0},
    };
    for (const Case& c : cases) {
        start_device(numbered_frames(3, 50));
        start_server(c.extra, c.create_failures);
        const auto ended = create_live_peer(context(), 1, CancellationToken());
        ASSERT_FALSE(ended.has_value()) << c.name;
        EXPECT_EQ(ended.error().message, c.message) << c.name;
        EXPECT_EQ(ended.error().status_code, c.status) << c.name;
        EXPECT_EQ(ended.error().terminal, c.terminal) << c.name;
        EXPECT_EQ(count_of(*server, create_route), c.creates) << c.name;
        EXPECT_EQ(count_of(*server, delete_route), c.deletes) << c.name;
        // Every create attempt of one connection carries the same key.
        std::set<std::string> keys;
        for (const auto& request : server->requests()) {
            if (request.method + " " + request.target == create_route) {
                keys.insert(request.headers.at("idempotency-key"));
            }
        }
        EXPECT_EQ(keys.size(), 1u) << c.name;
    }
}

TEST_F(LiveLinkTest,
       ARejectedHeaderAClosedOutingOrAnUnreadableAnswerEndForGoodAndDeleteTheSubscription) {
    start_device(numbered_frames(3, 50));
    start_server();
    reception->header_error =
        LiveLinkError::make("the publisher started a different logical session", true);
    auto ended = create_live_peer(context(), 1, CancellationToken());
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(), *reception->header_error);
    EXPECT_EQ(count_of(*server, delete_route), 1u);

    reception->header_error.reset();
    reception->start_error = LiveLinkError::make("The live outing was closed", true);
    start_device(numbered_frames(3, 50));
    start_server();
    ended = create_live_peer(context(), 1, CancellationToken());
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(), *reception->start_error);
    EXPECT_EQ(count_of(*server, complete_route), 1u);
    EXPECT_EQ(count_of(*server, delete_route), 1u);

    reception->start_error.reset();
    start_server({{create_route, {subscription_reply("not sdp", rfc3339_in(1h))}}});
    ended = create_live_peer(context(), 1, CancellationToken());
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(),
              LiveLinkError::make("The live connection returned an invalid answer", true));
    EXPECT_EQ(count_of(*server, delete_route), 1u);
}

TEST_F(LiveLinkTest, ACertificateThatIsNotTheAnnouncedOneIsRefused) {
    start_device(numbered_frames(3, 50));
    // The answer names another certificate than the one the device shows in its handshake.
    edit_answer = [](std::string answer) {
        const auto at = answer.find("a=fingerprint:sha-256 ");
        if (at != std::string::npos) {
            answer.replace(at + 22, 2, answer.substr(at + 22, 2) == "00" ? "11" : "00");
        }
        return answer;
    };
    start_server();
    const auto ended = create_live_peer(context(), 1, CancellationToken());
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(), LiveLinkError::make("Live telemetry connection failed", false));
    EXPECT_TRUE(reception->attempts().empty());
    EXPECT_EQ(count_of(*server, complete_route), 0u);
    EXPECT_EQ(count_of(*server, delete_route), 1u);
}

TEST_F(LiveLinkTest, ACancelledAttemptEndsQuietlyWithoutADeleteBeforeTheSubscription) {
    start_device(numbered_frames(3, 50));
    start_server();
    CancellationToken token;
    token.cancel();
    EXPECT_TRUE(create_live_peer(context(), 1, token).has_value());
    EXPECT_EQ(count_of(*server, create_route), 0u);
    EXPECT_EQ(count_of(*server, delete_route), 0u);
}

// An attempt cancelled while the cloud creates its subscription ends at once, without waiting
// for the reply: no id is kept and no delete is sent (an unused subscription expires).
TEST_F(LiveLinkTest, AnAttemptCancelledWhileItSubscribesEndsAtOnceWithoutADelete) {
    answering = CloudTestServer::Answering::side_by_side;
    // Before the hold, so that a failing test lets the reply go before it waits for the attempt.
    std::future<LiveLinkOutcome> outcome;
    const HeldReply create;
    start_server({{create_route, {create.holding(subscription_reply("v=0", rfc3339_in(1h)))}}});
    CancellationToken token;
    outcome = attempt_of(context(), token);
    ASSERT_TRUE(create.wait_arrived(30s));
    token.cancel();
    ASSERT_EQ(outcome.wait_for(20s), std::future_status::ready)
        << "the attempt waits for the cloud";
    const auto ended = outcome.get();
    EXPECT_TRUE(ended.has_value()) << ended.error().message;
    EXPECT_EQ(count_of(*server, create_route), 1u);
    EXPECT_EQ(count_of(*server, delete_route), 0u);
}

// An attempt cancelled while the cloud completes its subscription ends at once: no telemetry
// channel and no reception follow, and the subscription is deleted.
TEST_F(LiveLinkTest, AnAttemptCancelledWhileItCompletesEndsAtOnceAndDeletesTheSubscription) {
    start_device(numbered_frames(3, 50));
    answering = CloudTestServer::Answering::side_by_side;
    // Before the hold, so that a failing test lets the reply go before it waits for the attempt.
    std::future<LiveLinkOutcome> outcome;
    const HeldReply complete;
    start_server(
        {{complete_route,
          {complete.holding(json_reply(200, R"({"dataChannel":{"name":"telemetry","id":7}})"))}}});
    CancellationToken token;
    outcome = attempt_of(context(), token);
    ASSERT_TRUE(complete.wait_arrived(30s));
    token.cancel();
    ASSERT_EQ(outcome.wait_for(20s), std::future_status::ready)
        << "the attempt waits for the cloud";
    const auto ended = outcome.get();
    EXPECT_TRUE(ended.has_value()) << ended.error().message;
    EXPECT_TRUE(reception->attempts().empty());
    EXPECT_EQ(count_of(*server, delete_route), 1u);
}

// A STUN server on the loopback that takes every request and answers none, so that the ICE
// agent goes on gathering long after the attempt's gathering limit.
class SilentStunServer {
  public:
    SilentStunServer() : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
    }
    ~SilentStunServer() { ::close(socket_); }
    SilentStunServer(const SilentStunServer&) = delete;
    SilentStunServer& operator=(const SilentStunServer&) = delete;
    std::string url() const { return "stun:127.0.0.1:" + std::to_string(port_); }
    // Whether a request arrived within `limit`.
    bool wait_request(std::chrono::milliseconds limit) const {
        pollfd polled{.fd = socket_, .events = POLLIN, .revents = 0};
        return ::poll(&polled, 1, static_cast<int>(limit.count())) == 1;
    }

  private:
    int socket_;
    std::uint16_t port_ = 0;
};

// An attempt cancelled while the ICE agent still gathers ends quietly as soon as it is cancelled,
// not with a negotiation timeout once the gathering limit has passed, and asks the cloud for
// nothing.
TEST_F(LiveLinkTest, AnAttemptCancelledWhileItGathersEndsQuietly) {
    start_server();
    const SilentStunServer stun;
    timings.gathering = 2s;
    auto gathering = context();
    gathering.peer.make_peer = [url = stun.url()](PeerConfiguration configuration) {
        configuration.ice_server_urls = {url};
        return create_peer_connection(configuration);
    };
    CancellationToken token;
    auto outcome = attempt_of(gathering, token);
    ASSERT_TRUE(stun.wait_request(10s)) << "the agent asks the STUN server while it gathers";
    token.cancel();
    ASSERT_EQ(outcome.wait_for(20s), std::future_status::ready);
    const auto ended = outcome.get();
    EXPECT_TRUE(ended.has_value()) << ended.error().message;
    EXPECT_EQ(count_of(*server, create_route), 0u);
}

TEST_F(LiveLinkTest, APeerThatCannotBeCreatedFailsWithoutTalkingToTheCloud) {
    start_server();
    auto broken = context();
    broken.peer.make_peer = [](const PeerConfiguration&)
        -> std::expected<std::shared_ptr<PeerConnection>, std::string> {
        return std::unexpected("no stack");
    };
    const auto ended = create_live_peer(broken, 1, CancellationToken());
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(),
              LiveLinkError::make("Could not create the live telemetry connection", false));
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(LiveLinkTest, ARenewalRefusedTwiceAfterATokenRefreshEndsTheLinkForGood) {
    start_device(numbered_frames(3, 50), {.mode = "silent", .count = 3});
    timings.silence = 60s;
    // Close to its expiry, the subscription is renewed at once.
    subscription_lifetime = 5s;
    start_server({{renew_route, {refusal(401)}}});
    const auto ended = create_live_peer(context(), 1, CancellationToken());
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().status_code, 401);
    EXPECT_TRUE(ended.error().terminal);
    EXPECT_EQ(count_of(*server, renew_route), 2u);
    EXPECT_EQ(count_of(*server, orsolt::api::testing::token_route), 1u);
    EXPECT_EQ(count_of(*server, delete_route), 1u);
}

TEST_F(LiveLinkTest, ARenewalThatKeepsFailingIsRetriedUntilTheSubscriptionExpires) {
    start_device(numbered_frames(3, 50), {.mode = "silent", .count = 3});
    timings.silence = 60s;
    // Long enough that a slow start on a loaded machine still leaves time for retries: the
    // expiry is fixed when the server starts, and a start under full load has taken over 4 s.
    subscription_lifetime = 9s;
    start_server({{renew_route, {refusal(500)}}});
    const auto started = std::chrono::steady_clock::now();
    const auto ended = create_live_peer(context(), 1, CancellationToken());
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().status_code, 500);
    EXPECT_FALSE(ended.error().terminal);
    // Retried while the subscription was still valid, given up once it was not.
    EXPECT_GE(count_of(*server, renew_route), 2u);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
}

// A renewal hanging on a dead network does not hold up the end of the link: a publisher that
// falls silent ends it while the cloud still holds the renewal's reply, and the subscription is
// deleted.
TEST_F(LiveLinkTest, ALinkEndsWithoutWaitingForARenewalInFlight) {
    start_device(numbered_frames(3, 50), {.mode = "silent", .count = 3});
    // Close to its expiry, the subscription is renewed at once.
    subscription_lifetime = 5s;
    answering = CloudTestServer::Answering::side_by_side;
    // Before the hold, so that a failing test lets the reply go before it waits for the attempt.
    std::future<LiveLinkOutcome> outcome;
    const HeldReply renewal;
    start_server(
        {{renew_route,
          {renewal.holding(json_reply(200, Json{{"expiresAt", rfc3339_in(1h)}}.dump()))}}});
    outcome = attempt_of(context(), CancellationToken());
    ASSERT_TRUE(renewal.wait_arrived(30s));
    ASSERT_EQ(outcome.wait_for(20s), std::future_status::ready) << "the link waits for the renewal";
    const auto ended = outcome.get();
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(), LiveLinkError::make("Waiting for the publisher to reconnect", false));
    EXPECT_EQ(count_of(*server, delete_route), 1u);
}

}  // namespace
}  // namespace kelvanor::desk::live::testing
