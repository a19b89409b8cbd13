/*
 * Runs a live link's cloud and reception sides inside the test process. A create request reaches
 * the server's handler, which passes its offer to the current device peer and wraps the edited
 * answer in a subscription reply; frames then arrive at a sink that stores them in the reception
 * that made it. Handlers and sinks may run on other threads than the test, so the device, the
 * recorded frames and the held replies each sit behind a mutex, and the waits use condition
 * variables with a time limit.
 */
#include "live_link_fixture.hpp"

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"
#include "kelvanor-desk/orsolt_cloud/overdue_cloud_calls.hpp"
#include "orsolt-api-client/records/sign_in_replies.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"

namespace kelvanor::desk::live::testing {

using orsolt::api::testing::json_reply;
using orsolt::api::testing::RecordedRequest;

// Keeps nothing itself: each sink of a reception appends to the same list through a plain pointer,
// so the reception has to outlive its sinks.
struct RecordingReception::Sink : LiveFrameSink {
    RecordingReception* owner = nullptr;
    void admit(std::span<const std::byte> frame, std::chrono::steady_clock::time_point) override {
        {
            std::lock_guard lock(owner->mutex_);
            // The span is copied into a string, so the record does not depend on the caller's
            // buffer after this call.
            owner->frames_.emplace_back(reinterpret_cast<const char*>(frame.data()), frame.size());
        }
        owner->changed_.notify_all();
    }
    std::optional<std::string> take_reconnect_reason() override {
        std::lock_guard lock(owner->mutex_);
        // Taking the reason clears it, so one set reason is reported once and the next call gets
        // nullopt.
        return std::exchange(owner->stop_reason, std::nullopt);
    }
};

std::expected<void, LiveLinkError> RecordingReception::check_header(const LiveSubscription&) {
    if (header_error) {
        return std::unexpected(*header_error);
    }
    return {};
}

std::expected<std::shared_ptr<LiveFrameSink>, LiveLinkError> RecordingReception::start(
    std::uint64_t attempt, const LiveSubscription&, const CancellationToken&) {
    // A failed start leaves no entry in attempts(), which lists just the attempts that were given
    // a sink. The error stays set and fails later starts too, until the test clears it.
    if (start_error) {
        return std::unexpected(*start_error);
    }
    auto sink = std::make_shared<Sink>();
    sink->owner = this;
    std::lock_guard lock(mutex_);
    attempts_.push_back(attempt);
    return sink;
}

bool RecordingReception::wait_frames(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Counts the frames of all links since the reception was made, not those since this call. On a
    // timeout the result is the condition's value at that moment.
    return changed_.wait_for(lock, limit, [&] { return frames_.size() >= count; });
}

std::vector<std::string> RecordingReception::frames() {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<std::uint64_t> RecordingReception::attempts() {
    std::lock_guard lock(mutex_);
    return attempts_;
}

std::string rfc3339_in(std::chrono::seconds from_now) {
    return format_rfc3339(std::chrono::system_clock::now() + from_now);
}

TestReply subscription_reply(const std::string& answer, const std::string& expires_at,
                             const Json& stream) {
    Json reply{
        {"id", "sub-1"},        {"sdpAnswer", answer},       {"aklnHeader", ""},
        {"protocolVersion", 1}, {"schemaFingerprint", "00"}, {"logicalSessionId", "session-1"},
        {"epochId", "epoch-1"}, {"expiresAt", expires_at}};
    // Keys in `stream` overwrite the placeholders above and new keys are added; an empty object
    // changes nothing.
    reply.update(stream);
    return json_reply(201, reply.dump());
}

std::size_t count_of(const CloudTestServer& server, const std::string& route) {
    std::size_t count = 0;
    for (const auto& request : server.requests()) {
        // The comparison runs last and adds 0 or 1. The target must match in full, query included,
        // as in devices_route.
        count += request.method + " " + request.target == route;
    }
    return count;
}

// One condition variable serves both directions, arrival and release, hence notify_all in each
// place.
struct HeldReply::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;
};

HeldReply::HeldReply() : state_(std::make_shared<State>()) {}

HeldReply::~HeldReply() {
    release();
}

TestReply HeldReply::holding(TestReply then) const {
    TestReply held;
    // The handler shares ownership of the state, so a request still waiting when the HeldReply is
    // destroyed keeps a valid mutex. Once released, the state stays released and later requests
    // pass straight through.
    held.respond = [state = state_, then](const RecordedRequest& request) {
        {
            std::unique_lock lock(state->mutex);
            state->arrived = true;
            state->changed.notify_all();
            state->changed.wait_for(lock, std::chrono::minutes(1), [&] { return state->released; });
        }
        // The lock is gone by now, so a slow `then` blocks neither wait_arrived nor release.
        return then.respond ? then.respond(request) : then;
    };
    return held;
}

bool HeldReply::wait_arrived(std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->arrived; });
}

void HeldReply::release() const {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
}

std::vector<std::string> numbered_frames(std::size_t count, std::size_t size) {
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < count; ++i) {
        // Lengths cycle through 13 values: with size 100, frame 12 has 112 bytes and frame 13 has
        // 100 again.
        std::string frame(size + i % 13, '\0');
        for (std::size_t j = 0; j < frame.size(); ++j) {
            // Content depends on frame and position, so a lost, swapped or shifted frame shows up:
            // byte 70 of frame 2 is (58 + 210) & 0xff = 12. Frame 256 starts with the same byte as
            // frame 0 but is 9 bytes longer.
            frame[j] = static_cast<char>((i * 29 + j * 3) & 0xff);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

void LiveLinkTest::SetUp() {}

void LiveLinkTest::TearDown() {
    {
        // The server still exists here and its create handler uses the device under this mutex; a
        // create request after the reset gets a 500.
        std::lock_guard lock(device_mutex);
        device.reset();
    }
    session.reset();
    // Runs after the fixture has dropped its own hold on the session, and gives cloud calls still
    // under way up to ten seconds.
    wait_for_overdue_cloud_calls(std::chrono::seconds(10));
}

void LiveLinkTest::start_device(const std::vector<std::string>& frames, DevicePeerOptions options) {
    // Counts across all tests of the process, so a second device in the same folder gets its own
    // frames file.
    static int made = 0;
    options.frames = folder.path() / ("frames-" + std::to_string(++made) + ".bin");
    write_frames(options.frames, frames);
    // Built before the lock is taken, so a create request meanwhile is still answered by the
    // previous device.
    auto started = std::make_unique<DevicePeer>(options);
    std::lock_guard lock(device_mutex);
    device = std::move(started);
}

void LiveLinkTest::kill_device() {
    std::lock_guard lock(device_mutex);
    if (device) {
        device->kill();
    }
}

void LiveLinkTest::start_server(std::map<std::string, std::vector<TestReply>> extra,
                                std::vector<TestReply> create_failures) {
    std::map<std::string, std::vector<TestReply>> routes{
        {orsolt::api::testing::token_route,
         {json_reply(200, R"({"access_token":"access-1","refresh_token":"refresh-2",)"
                          R"("token_type":"Bearer","expires_in":3600})")}},
        {complete_route, {json_reply(200, R"({"dataChannel":{"name":"telemetry","id":7}})")}},
        {renew_route,
         {json_reply(200, Json{{"expiresAt", rfc3339_in(std::chrono::hours(1))}}.dump())}},
        {delete_route, {TestReply{.status = 204}}},
    };
    TestReply answered;
    answered.respond = [this](const RecordedRequest& request) {
        // With exceptions turned off, a body that is not JSON comes back as discarded and is
        // answered with a 500 below.
        const auto body = Json::parse(request.body, nullptr, false);
        std::lock_guard lock(device_mutex);
        if (body.is_discarded() || !device) {
            return json_reply(500, "{}");
        }
        // The lifetime, stream fields and edit are read at each request, so changes made after
        // start_server apply to the next subscription. The expiry counts from the reply, not from
        // the server's start.
        return subscription_reply(edit_answer(device->answer(body.value("sdpOffer", ""))),
                                  rfc3339_in(subscription_lifetime), subscription_stream);
    };
    // The failures come first in the route's list and the real answer last: two failures make the
    // third create reach the device.
    create_failures.push_back(answered);
    routes[create_route] = create_failures;
    for (auto& [route, replies] : extra) {
        // Replaces a route's whole list, including the create route's with its failures and device
        // answer.
        routes[route] = std::move(replies);
    }
    server =
        std::make_unique<CloudTestServer>(std::move(routes), CloudTestServer::Mode::tls, answering);
    worker_cloud = std::make_shared<application::CloudSession>(server->url());
    auto made =
        CloudSession::create({.api_base_url = server->url(),
                              .sign_in_base_url = server->url("auth/"),
                              .client_id = "kelvanor-desktop",
                              .ca_file = orsolt::api::testing::test_certificates().authority,
                              .worker_authorization = worker_cloud});
    // A failed assertion leaves start_server only; the calling test runs on with `session` unset.
    ASSERT_TRUE(made.has_value()) << made.error();
    session = *made;
    // Signed in for an hour; with no credential store the tokens stay in memory.
    ASSERT_TRUE(session
                    ->install_token_set(session->generation(), {.access_token = "access-1",
                                                                .refresh_token = "refresh-1",
                                                                .organization_id = "team-1",
                                                                .token_type = "Bearer",
                                                                .expires_in = 3600})
                    .has_value());
}

// Needs start_server to have set `session`. The logical session and epoch ids equal the
// placeholders in subscription_reply, so the device and an unaltered reply name the same stream.
LiveAttemptContext LiveLinkTest::context() {
    LiveDevice live_device;
    live_device.device_id = "device-1";
    live_device.device_name = "Car 7";
    live_device.telemetry_stream_id = "stream-1";
    live_device.logical_session_id = "session-1";
    live_device.epoch_id = "epoch-1";
    return {.session = session,
            .device = live_device,
            .reception = reception,
            .peer = {.stun_host = "", .local_addresses = {"127.0.0.1"}},
            .timings = timings};
}

}  // namespace kelvanor::desk::live::testing
