#pragma once
// A live link's surroundings on the loopback: the cloud test server, whose subscription create
// hands the link's offer to the werift device and answers with the device's SDP; a signed-in
// cloud session of that server; and a reception side that records every frame it is given.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device_peer.hpp"
#include "kelvanor-application/features/cloud_session.hpp"
#include "kelvanor-desk/live_telemetry/transport/live_transport.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/temporary_folder.hpp"

namespace kelvanor::desk::live::testing {

using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::TestReply;

inline constexpr char create_route[] = "POST /v1/live-telemetry/subscriptions";
inline constexpr char complete_route[] = "POST /v1/live-telemetry/subscriptions/sub-1/complete";
inline constexpr char renew_route[] = "POST /v1/live-telemetry/subscriptions/sub-1/renew";
inline constexpr char delete_route[] = "DELETE /v1/live-telemetry/subscriptions/sub-1";
inline constexpr char devices_route[] = "GET /v1/live-devices?organizationId=team-1";

// Records the frames of every link it starts.
class RecordingReception : public LiveReception {
  public:
    std::optional<LiveLinkError> header_error;
    std::optional<LiveLinkError> start_error;
    std::optional<std::string> stop_reason;

    std::expected<void, LiveLinkError> check_header(const LiveSubscription& reply) override;
    std::expected<std::shared_ptr<LiveFrameSink>, LiveLinkError> start(
        std::uint64_t attempt, const LiveSubscription& reply,
        const CancellationToken& link) override;
    void wait_stopped() override {}

    bool wait_frames(std::size_t count, std::chrono::milliseconds limit);
    std::vector<std::string> frames();
    std::vector<std::uint64_t> attempts();

  private:
    struct Sink;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> frames_;
    std::vector<std::uint64_t> attempts_;
};

// `stream` replaces the reply's stream fields (the header, its version, fingerprint and ids).
TestReply subscription_reply(const std::string& answer, const std::string& expires_at,
                             const Json& stream = Json::object());
std::string rfc3339_in(std::chrono::seconds from_now);
std::size_t count_of(const CloudTestServer& server, const std::string& route);

// A reply the cloud holds back until the test lets it go (or its holder ends, or a minute has
// passed), as a request hanging on a dead network does.
class HeldReply {
  public:
    HeldReply();
    ~HeldReply();
    HeldReply(const HeldReply&) = delete;
    HeldReply& operator=(const HeldReply&) = delete;
    // Answers with `then` once let go.
    TestReply holding(TestReply then) const;
    // Whether a request is held (or was) within `limit`.
    bool wait_arrived(std::chrono::milliseconds limit) const;
    void release() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

class LiveLinkTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A device publishing these frames, and a server that answers the create call with its SDP
    // (after `failures` replies of the given status).
    // Replaces any device before; the server's next create call reaches the new one.
    void start_device(const std::vector<std::string>& frames, DevicePeerOptions options = {});
    void kill_device();
    void start_server(std::map<std::string, std::vector<TestReply>> extra = {},
                      std::vector<TestReply> create_failures = {});
    LiveAttemptContext context();

    // No credential store is reached: the session keeps its tokens in memory.
    platform::testing::NoSessionBus no_session_bus;
    desk::testing::TemporaryFolder folder;
    std::mutex device_mutex;
    std::unique_ptr<DevicePeer> device;
    std::unique_ptr<CloudTestServer> server;
    std::shared_ptr<CloudSession> session;
    // Where the session publishes its tokens for the analysis worker's cloud calls.
    std::shared_ptr<application::CloudSession> worker_cloud;
    // Changes the device's answer on its way through the cloud.
    std::function<std::string(std::string)> edit_answer = [](std::string answer) { return answer; };
    // The stream the cloud names in a subscription reply, over the placeholder fields.
    Json subscription_stream = Json::object();
    // The expiry the cloud gives a new subscription.
    std::chrono::seconds subscription_lifetime{3600};
    // Side by side, a held reply holds up no other request.
    CloudTestServer::Answering answering = CloudTestServer::Answering::one_at_a_time;
    std::shared_ptr<RecordingReception> reception = std::make_shared<RecordingReception>();
    // Short enough for the tests, and longer than the device's SCTP retransmission time (1 s),
    // so that a packet the device sends twice does not look like silence.
    LiveLinkTimings timings{.gathering = std::chrono::seconds(10),
                            .connected = std::chrono::seconds(20),
                            .acknowledge = std::chrono::seconds(10),
                            .silence = std::chrono::milliseconds(3000),
                            .tick = std::chrono::milliseconds(50),
                            .delete_limit = std::chrono::seconds(5),
                            .retry_scale = 0.01};
};

std::vector<std::string> numbered_frames(std::size_t count, std::size_t size);

}  // namespace kelvanor::desk::live::testing
