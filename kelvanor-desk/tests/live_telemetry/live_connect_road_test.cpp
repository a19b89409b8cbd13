// The assistant's connect on the loopback: the session found in the cloud test server's live
// device listing, which the real analysis worker reads with the window's sign-in, reserved and
// prepared privately while the window shows nothing new and the cloud sees no subscription, then
// committed into the files panel, where a real WebRTC peer (werift) feeds it the whole recording.
// Refusals and a cancelled preparation leave nothing.
#include <gtest/gtest.h>

#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "files_panel/service_thread.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/live_telemetry/application.hpp"
#include "kelvanor-desk/live_telemetry/connect_preparation.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "live_link_fixture.hpp"
#include "live_telemetry/live_road_fixture.hpp"
#include "orsolt-api-client/records/sign_in_replies.hpp"
#include "support/base64_encoding.hpp"
#include "support/screenshot.hpp"
#include "support/test_certificates.hpp"
#include "support/worker_loopback_cloud.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk::live::testing {
namespace {

namespace lt = live_telemetry;
using application::ErrorCode;
using Kind = lt::LiveConnectionState::Kind;
using lt::LiveConnectPreparation;
using TrackContext = application::records::live_controls::connect::TrackContext;
using namespace std::chrono_literals;
using orsolt::api::testing::json_reply;

// Copies by range, so zero bytes inside a frame are kept and the frame's length stays the same.
std::vector<std::string> as_strings(const std::vector<std::vector<std::uint8_t>>& frames) {
    std::vector<std::string> written;
    for (const auto& frame : frames)
        written.emplace_back(frame.begin(), frame.end());
    return written;
}

// Describes the stream to the cloud twice over, as the encoded header and as separate fields. Both
// come from one header, so the ids in the fields agree with those inside the encoded bytes. The
// encoding result is used unchecked: the header must be one that encodes.
Json stream_fields(const telemetry::AklnStreamHeader& header) {
    const auto bytes = *telemetry::encode_frame(header, 0);
    return {{"aklnHeader", lt::encode_base64(bytes)},
            {"protocolVersion", lt::live_protocol_version},
            {"schemaFingerprint", lt::lower_hex(header.schema_fingerprint)},
            {"logicalSessionId", lt::uuid_text(header.logical_session_id)},
            {"epochId", lt::uuid_text(header.stream_epoch_id)}};
}

// An empty view, just enough to open a second window in the refusal test.
struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// Ties one recorded stream to the whole road: the server lists its session, the subscription
// describes its header and the device sends its frames. The window, worker service and loopback
// are optionals so that a test can build and tear them down several times.
class LiveConnectRoad : public LiveLinkTest {
  protected:
    const lt::test::WrittenStream& stream = lt::test::amg_stream();
    // Initialised from `stream`, so it has to stay declared after it.
    const std::string session_id = lt::uuid_text(stream.header.logical_session_id);
    std::optional<desk::testing::WorkerLoopbackCloud> loopback;
    std::optional<desk::testing::ServiceThread> service;
    std::optional<desk::testing::PanelWindow> w;

    Json listed_device() const {
        return {{"deviceId", "device-1"},
                {"deviceName", "Car 7"},
                {"telemetryStreamId", "stream-1"},
                {"logicalSessionId", session_id},
                {"epochId", lt::uuid_text(stream.header.stream_epoch_id)},
                {"startedAt", "2026-12-28T10:00:00Z"},
                {"lastActivityAt", "2026-12-28T10:05:00Z"}};
    }
    // The cloud lists the device `listings` times in its page; the window's analysis worker,
    // started for this cloud, lists them.
    void start_window(int listings = 1, bool with_worker = true) {
        // Set before the server starts, so that the subscription's stream has the same session and
        // epoch ids as the listed device.
        subscription_stream = stream_fields(stream.header);
        // With two listings the same device appears twice in one page, which is how the ambiguous
        // session of the refusal test comes about.
        Json items = Json::array();
        for (int i = 0; i < listings; ++i)
            items.push_back(listed_device());
        start_server({{devices_route, {json_reply(200, Json{{"items", items}}.dump())}}});
        w.emplace();
        // Without the worker the AnalysisLink global is never set, which is what a connect meets
        // when the analysis worker is missing.
        if (with_worker) {
            loopback.emplace(server->url(), orsolt::api::testing::test_certificates().authority);
            service.emplace();
            w->app.set_global(AnalysisLink{service->io.get_executor(), service->analysis});
        }
        lt::install_live_coordinator(w->app);
        lt::install_live_health(w->app);
        install_playback_controls(w->app);
        install_ui_feature_tables(w->app);
        lt::add_live_commit_adapter(w->app);
        lt::install_live_attach(w->app,
                                {.session = session,
                                 .peer = {.stun_host = "", .local_addresses = {"127.0.0.1"}},
                                 .timings = timings});
    }
    void TearDown() override {
        // The outing handles belong to the window's app, so they are let go before it closes. The
        // live feature is uninstalled while the app still exists. The window may be gone already,
        // since the refusal test closes its own after each case.
        others.clear();
        if (w)
            lt::uninstall_live_attach(w->app);
        close_window();
        LiveLinkTest::TearDown();
    }
    // Takes things down in the reverse order of start_window: the app holds the service's executor
    // and analysis handle through AnalysisLink, so it goes before the service, and the loopback
    // goes last. Resetting an empty optional does nothing, so a second call is harmless.
    void close_window() {
        w.reset();
        service.reset();
        loopback.reset();
    }

    // Builds a connect that should succeed against the present state. The control revision and the
    // account generation are read at this moment, so a change to either after the call makes the
    // command stale.
    application::ConnectCommand command(std::string device = "device-1") {
        application::ConnectCommand c;
        c.arguments.expected_revision = lt::live_health_control_revision(w->app);
        c.arguments.expected_track_revision = 0;
        c.arguments.expected_authorization_generation = session->generation();
        c.arguments.organization_id = "team-1";
        c.arguments.device_id = std::move(device);
        c.arguments.logical_session_id = session_id;
        c.arguments.track_context = TrackContext::stream;
        // Chosen here and not by the window: the first test checks that the committed controller
        // carries this very id.
        c.connection = application::Uuid::random_v4();
        return c;
    }
    // Advances until the preparation is ready (true), final (the step) or `stop` holds.
    std::optional<UiCommitStep> advance_until_ready(LiveConnectPreparation& preparation,
                                                    const std::function<bool()>& stop = {}) {
        // An empty result does not by itself mean ready: it is also returned when `stop` holds,
        // and at the deadline, where the test is marked failed as well. A value is a final step,
        // such as a refusal, so callers write ASSERT_FALSE for "not refused".
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Asked before anything else in each pass, so a test can halt the preparation before
            // the next advance changes its state.
            if (stop && stop())
                return std::nullopt;
            // While work is pending elsewhere the preparation is polled but not advanced.
            if (preparation.waiting()) {
                std::this_thread::sleep_for(2ms);
                continue;
            }
            auto advanced = preparation.advance(w->window, w->app);
            if (advanced.final)
                return advanced.final;
            if (advanced.ready)
                return std::nullopt;
        }
        ADD_FAILURE() << "the preparation never became ready";
        return std::nullopt;
    }
    // Through the live feature's adapter, as the bridge commits a staged connect.
    UiCommitStep run(const application::ConnectCommand& c) {
        // The same request serves staging and commit. Its prepared part carries the command, while
        // `arguments` stays empty.
        const application::UiCommitRequest request{
            .feature = "live",
            .operation = "connect",
            .arguments = {},
            .expected_revision = c.arguments.expected_revision,
            .prepared = application::StagedChange{
                .summary = {},
                .attached = application::Payload::of(
                    std::make_shared<const application::ConnectCommand>(c))}};
        auto made = find_ui_feature_adapter(w->app, "live")->staged(request);
        EXPECT_TRUE(made.has_value());
        // The pointer is only borrowed: `made` owns the preparation and destroys it when this
        // function returns, so a refused one is dismantled here too.
        auto* preparation = dynamic_cast<LiveConnectPreparation*>(made->get());
        EXPECT_NE(preparation, nullptr) << "a connect is staged by its own preparation";
        // A refusal during preparation is returned just like one from the commit, so callers check
        // a single step whichever stage refused.
        if (auto final = advance_until_ready(*preparation))
            return *final;
        return preparation->commit(request, w->window, w->app);
    }
    // Plays the part of the window's running loop: each pass processes one live turn, runs the
    // app's queued work and sleeps briefly. The condition is tested before the deadline, so one
    // that already holds succeeds without a turn. The window is settled only on success.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            lt::process_live_turn(w->app);
            w->test_app.run_until_parked();
            std::this_thread::sleep_for(1ms);
        }
        w->settle();
        return true;
    }
    std::uint64_t samples(const kui::Entity<LoadedOuting>& outing) {
        return outing.read(w->app).telemetry->storage().read()->sample_count();
    }
    // Live connections of their own, without a link, kept while the test runs.
    std::vector<kui::Entity<LoadedOuting>> others;
    // Adds connections that count towards the limit of 16 but have no link and receive nothing.
    // `others` holds their handles, and clearing it frees their places again.
    void add_others(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            others.push_back(lt::create_live_outing(w->app, "other",
                                                    std::make_shared<lt::LiveEvents>(4),
                                                    CancellationToken{}, nullptr));
            lt::add_live_connection(w->app, others.back(), false);
        }
    }
    // Asks about the test's own session only, not whether the registry holds others.
    bool registry_empty() { return !lt::is_live_device_added(w->app, session_id); }
};

TEST_F(LiveConnectRoad, AConnectIsPreparedPrivatelyAndStreamsTheWholeRecordingOnceCommitted) {
    start_window();
    start_device(as_strings(stream.frames));
    // Fifteen connections leave room for one more.
    add_others(15);
    const application::ConnectCommand c = command();
    // Built directly and not through run(), so the test can look at the state between ready and
    // committed.
    LiveConnectPreparation preparation(c);
    ASSERT_FALSE(advance_until_ready(preparation));
    // Ready: the session is reserved and its task waits at the gate; nothing is listed and the
    // cloud has seen no subscription.
    EXPECT_TRUE(preparation.has_remains());
    EXPECT_TRUE(lt::is_live_device_added(w->app, session_id));
    EXPECT_EQ(count_of(*server, devices_route), 1u);
    for (const auto& request : server->requests())
        if (request.method + " " + request.target == devices_route) {
            EXPECT_EQ(request.headers.at("user-agent"), "Kelvanor-Assistant/0.1.0")
                << "the analysis worker lists the devices";
            EXPECT_EQ(request.headers.at("authorization"), "Bearer access-1")
                << "with the window's sign-in";
        }
    // Gives a task that slipped past its gate time to subscribe, since a missing request proves
    // little if checked at once.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(count_of(*server, create_route), 0u);
    EXPECT_TRUE(w->state().outings.empty());
    EXPECT_EQ(lt::live_connections(w->app).size(), 15u);

    // The request is empty because the preparation has held the command since its construction.
    const UiCommitStep committed = preparation.commit({}, w->window, w->app);
    // The message is read only if the assertion fails; a committed step never gets as far as using
    // `error` here.
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed) << committed.error->message;
    EXPECT_TRUE(committed.receipt.changed);
    ASSERT_EQ(w->state().outings.size(), 1u);
    const kui::Entity<LoadedOuting> outing = w->state().outings.front();
    EXPECT_FALSE(w->app.read(outing).staged) << "the connection that held the outing has ended";
    const lt::LiveController& controller = lt::live_link(w->app, outing)->controller;
    EXPECT_EQ(controller.connection_id(), c.connection) << "the identity the assistant was told";
    EXPECT_TRUE(lt::live_link(w->app, outing)->stream_track)
        << "a \"stream\" connect finds its laps with the stream's own track information";
    ASSERT_TRUE(controller.origin());
    EXPECT_EQ(controller.origin()->device, "device-1");
    EXPECT_EQ(lt::live_connections(w->app).size(), 16u);

    // The expected total comes from the recording's own file. Reaching it exactly means that the
    // samples sent from the start of the recording are there, not just those that followed the
    // connect.
    const std::uint64_t whole = lt::test::amg_file()->state_copy().sample_count();
    ASSERT_TRUE(run_until([&] { return samples(outing) == whole; }))
        << samples(outing) << " of " << whole << ", " << controller.state().name();
    EXPECT_EQ(controller.state().kind, Kind::receiving);
    EXPECT_EQ(count_of(*server, create_route), 1u);
    const auto texts = w->texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Car 7"), texts.end());
    EXPECT_TRUE(desk::testing::save_screenshot(w->window, w->app, "live_connect_receiving.png"));

    // The same session again, with room for it, is refused by the registry, with nothing staged.
    others.clear();
    // A new command reads the current control revision, so the conflict comes from the registry
    // and not from a stale revision. The message check below tells the two apart.
    const UiCommitStep again = run(command());
    ASSERT_EQ(again.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(again.error->code, ErrorCode::conflict);
    EXPECT_EQ(again.error->message, lt::session_added_message);
    EXPECT_EQ(w->state().outings.size(), 1u);
}

TEST_F(LiveConnectRoad, ACancelledPreparationLeavesNoOutingNoReservationAndNoSubscription) {
    start_window();
    start_device(as_strings(stream.frames));
    {
        LiveConnectPreparation preparation(command());
        // Stops as soon as the preparation holds something to take apart, which may be before it
        // is ready.
        ASSERT_FALSE(advance_until_ready(preparation, [&] { return preparation.has_remains(); }));
        EXPECT_TRUE(lt::is_live_device_added(w->app, session_id));
        preparation.cancel();
    }  // dismantled
    // The reservation may be given back only after the cancel and the destructor have returned, so
    // the test keeps turning the app for up to 10 s.
    ASSERT_TRUE(run_until([&] { return registry_empty(); }, 10s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count_of(*server, create_route), 0u) << "the gated task never subscribes";
    EXPECT_TRUE(w->state().outings.empty());
    EXPECT_TRUE(lt::live_connections(w->app).empty());

    // Refused once ready, as the bridge ends a refused request: every step is filed as the
    // validation stage, and the follow-up steps take it apart, the built outing first, then the
    // outcome, after which the session leaves the registry; it is cancelled only as it is let go.
    {
        using Progress = UiPreparation::StepProgress;
        LiveConnectPreparation preparation(command());
        EXPECT_EQ(preparation.step_progress(),
                  (Progress{.phase = application::UiStepPhase::validation, .counter = 0}));
        ASSERT_FALSE(advance_until_ready(preparation));
        EXPECT_EQ(preparation.step_progress(),
                  (Progress{.phase = application::UiStepPhase::validation, .counter = 0}));
        // The bound of 5 ends the loop should has_steps() never turn false. Exactly 2 steps are
        // expected: one for the outing, one for the outcome.
        int steps = 0;
        while (preparation.has_steps() && steps < 5) {
            EXPECT_EQ(preparation.retirement_location(), 0);
            preparation.run_step(w->app);
            ++steps;
        }
        EXPECT_EQ(steps, 2);
        EXPECT_FALSE(preparation.has_remains());
        // Still inside the scope, with the preparation alive: the steps alone free the session,
        // without help from the destructor.
        ASSERT_TRUE(run_until([&] { return registry_empty(); }, 10s));
    }
    EXPECT_EQ(count_of(*server, create_route), 0u);
    EXPECT_TRUE(w->state().outings.empty());

    // Dropped once ready, without a cancel: the same.
    {
        LiveConnectPreparation preparation(command());
        ASSERT_FALSE(advance_until_ready(preparation));
    }
    ASSERT_TRUE(run_until([&] { return registry_empty(); }, 10s));
    EXPECT_EQ(count_of(*server, create_route), 0u);
    EXPECT_TRUE(w->state().outings.empty());

    // Dropped while its finished discovery's outcome is still untaken: the outcome is freed with
    // its gate cancelled, so the session leaves the registry and never subscribes.
    {
        LiveConnectPreparation preparation(command());
        // The three conditions together pick one moment: the session is reserved, the background
        // work is over, and no advance has yet taken its result. The check runs before each
        // advance, so the loop stops ahead of the one that would take it.
        ASSERT_FALSE(advance_until_ready(preparation, [&] {
            return lt::is_live_device_added(w->app, session_id) && !preparation.waiting() &&
                   !preparation.has_remains();
        }));
        EXPECT_FALSE(preparation.has_remains());
    }
    ASSERT_TRUE(run_until([&] { return registry_empty(); }, 10s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count_of(*server, create_route), 0u);
    EXPECT_TRUE(w->state().outings.empty());
}

// One row of the refusal table. `change` runs after the window is up and the command is built, and
// either falsifies the command or alters the app beneath it.
struct Refusal {
    const char* name;
    // How often the cloud lists the device: 1 is the normal page, 2 makes the session ambiguous.
    int listings;
    std::function<void(application::ConnectCommand&, kui::App&)> change;
    ErrorCode code;
    // Left empty when the code alone is compared.
    std::string message;
};

TEST_F(LiveConnectRoad, RefusalsLeaveTheFilesPanelTheCoordinatorAndTheRegistryUntouched) {
    const std::vector<Refusal> refusals{
        {"stale control revision", 1,
         [](application::ConnectCommand& c, kui::App&) { c.arguments.expected_revision += 1; },
         ErrorCode::conflict, ""},
        {"selected track context without a track", 1,
         [](application::ConnectCommand& c, kui::App&) {
             // No track has been loaded in this window, so there is none to select.
             c.arguments.track_context = TrackContext::selected;
         },
         ErrorCode::unavailable, "Choose stream track context or load a track in Kelvanor first."},
        {"video playing", 1,
         [](application::ConnectCommand&, kui::App& app) {
             // Changes the app and leaves the command valid, so playback is the only ground for
             // refusal.
             app.update(app.global<PlaybackControlsEntity>().entity,
                        [](PlaybackControls& controls, auto&) { controls.playing = true; });
         },
         ErrorCode::busy, "Pause video playback before connecting live telemetry."},
        {"session not listed", 1,
         [](application::ConnectCommand& c, kui::App&) { c.arguments.device_id = "device-2"; },
         ErrorCode::not_found,
         "This live session is no longer available. Refresh cloud_catalog.live_devices."},
        {"session listed twice", 2, [](application::ConnectCommand&, kui::App&) {},
         ErrorCode::conflict, "Discovery returned an ambiguous live session."},
        {"not an exact id", 1,
         [](application::ConnectCommand& c, kui::App&) { c.arguments.device_id = "device 1"; },
         ErrorCode::invalid_arguments, "Use an exact cloud resource ID returned by the catalog."},
        {"a second window", 1,
         [this](application::ConnectCommand&, kui::App&) {
             (void)w->test_app.open_window<Blank>({200, 100},
                                                  [](kui::Window&, auto&) { return Blank{}; });
         },
         ErrorCode::unavailable, "Live attachment currently requires the main window only."},
        {"sixteen connections", 1,
         [this](application::ConnectCommand& c, kui::App& app) {
             add_others(16);
             // Read again because command() took the revision before these 16 connections were
             // added. With the old one, a conflict over the revision could answer in place of the
             // capacity refusal under test.
             c.arguments.expected_revision = lt::live_health_control_revision(app);
         },
         ErrorCode::busy,
         "Live connection capacity is full. Remove an outing in Kelvanor before adding another."},
        {"cloud generation moved", 1,
         [](application::ConnectCommand& c, kui::App&) {
             // The session itself stays as it is; the command merely expects a generation one
             // ahead, so the two no longer match.
             c.arguments.expected_authorization_generation += 1;
         },
         ErrorCode::conflict, "Cloud authorization changed during connection preparation."},
        {"sign-in no longer shared with the worker", 1,
         [this](application::ConnectCommand&, kui::App&) {
             // Ends the sharing at its current generation and leaves the window and its live setup
             // in place.
             worker_cloud->end(worker_cloud->generation());
         },
         ErrorCode::unavailable,
         "Orsolt Cloud authorization is unavailable or needs refreshing. Open Orsolt Cloud in "
         "Kelvanor and sign in or refresh the connection."},
    };
    // Each case gets a server and a window of its own, so request counts start at zero and no
    // change leaks into the next case. If an ASSERT leaves the loop early, TearDown cleans up what
    // is left.
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        start_window(refusal.listings);
        application::ConnectCommand c = command();
        refusal.change(c, w->app);
        const UiCommitStep step = run(c);
        // An ASSERT, because the lines below use `error`, which a committed step need not have.
        ASSERT_EQ(step.kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(step.error->code, refusal.code);
        if (!refusal.message.empty()) {
            EXPECT_EQ(step.error->message, refusal.message);
        }
        // Holds for the refusals known at once as well as for those found only after the devices
        // were listed.
        EXPECT_TRUE(registry_empty());
        EXPECT_TRUE(w->state().outings.empty());
        EXPECT_EQ(count_of(*server, create_route), 0u);
        // The same order as in TearDown: uninstall first, then the handles, then the window. The
        // server goes last, after those that talk to it.
        lt::uninstall_live_attach(w->app);
        others.clear();
        close_window();
        server.reset();
    }
}

TEST_F(LiveConnectRoad, WithoutTheAnalysisWorkerNothingIsListedOrReserved) {
    start_window(1, false);
    const UiCommitStep step = run(command());
    ASSERT_EQ(step.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(step.error->code, ErrorCode::unavailable);
    EXPECT_EQ(step.error->message, "The analysis worker is unavailable.");
    // The window does not fall back to listing the devices itself when the worker is missing.
    EXPECT_EQ(count_of(*server, devices_route), 0u);
    EXPECT_TRUE(registry_empty());
}

// A user who closes live outings in the files panel is not held to them by the controls: past the
// limit of 16 connections a disconnect waits, and once one outing is closed it goes through at
// once, before any live turn has dropped the closed outing's handle. A disconnect prepared
// before the close is refused as stale, so the assistant looks again first.
TEST_F(LiveConnectRoad, ClosedOutingsStopCountingAgainstTheControlsAtOnce) {
    start_window();
    start_device(as_strings(stream.frames));
    const application::ConnectCommand c = command();
    const UiCommitStep connected = run(c);
    ASSERT_EQ(connected.kind, UiCommitStep::Kind::committed) << connected.error->message;
    const kui::Entity<LoadedOuting> outing = w->state().outings.front();
    // Waits for real samples, so the disconnect at the end acts on a link that has been receiving.
    ASSERT_TRUE(run_until([&] { return samples(outing) > 0; }));
    // Together with the real connection this makes 17, one past the limit.
    add_others(16);
    // Puts the extra outings into the files panel, so that one can be closed there the way a user
    // closes it.
    w->app.update(w->panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
        for (const auto& other : others)
            add_outing(p, cx, other);
    });
    // The revision under test travels in the plan. The request's own expected_revision stays 0
    // throughout, yet the last call commits, so it is the plan's value that decides.
    const auto disconnect = [&](std::uint64_t revision) {
        const application::UiCommitRequest request{
            .feature = "live",
            .operation = "disconnect",
            .arguments = {},
            .expected_revision = 0,
            .prepared = application::StagedChange{
                .summary = {},
                .attached =
                    application::Payload::of(std::make_shared<const application::DisconnectPlan>(
                        application::DisconnectPlan{.connection = c.connection,
                                                    .expected_revision = revision,
                                                    .reception_stopped = false}))}};
        auto made = find_ui_feature_adapter(w->app, "live")->staged(request);
        EXPECT_TRUE(made.has_value());
        // One advance is enough, as a disconnect has nothing to look up; there is no polling loop
        // as for a connect.
        EXPECT_TRUE((*made)->advance(w->window, w->app).ready) << "ready at once";
        return (*made)->commit(request, w->window, w->app);
    };

    // The revision is current, so the 17 connections are what refuses it: busy, not conflict.
    const UiCommitStep over = disconnect(lt::live_health_control_revision(w->app));
    ASSERT_EQ(over.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(over.error->code, ErrorCode::busy);
    EXPECT_EQ(over.error->message,
              "Live controls currently support up to 16 connections and selected laps.");

    // Kept from before the close, to be used as the outdated revision below.
    const std::uint64_t before_close = lt::live_health_control_revision(w->app);
    w->app.update(w->panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
        close_outing(p, cx, others.front().id());
    });
    // Runs the app's queued work but no live turn. The coordinator's own list therefore still has
    // 17 entries while live_connections() already counts 16.
    w->test_app.run_until_parked();
    EXPECT_EQ(w->app.read(w->app.global<lt::LiveCoordinatorEntity>().entity).connections.size(),
              17u)
        << "no live turn has dropped the closed outing yet";
    EXPECT_EQ(lt::live_connections(w->app).size(), 16u);

    // Conflict and no longer busy: the count is back within the limit, and what refuses now is
    // that closing the outing moved the revision on.
    const UiCommitStep stale = disconnect(before_close);
    ASSERT_EQ(stale.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(stale.error->code, ErrorCode::conflict);

    const UiCommitStep done = disconnect(lt::live_health_control_revision(w->app));
    ASSERT_EQ(done.kind, UiCommitStep::Kind::committed) << done.error->message;
    EXPECT_TRUE(done.receipt.changed);
    // The disconnect stops reception but leaves the outing its link, so the controller can still
    // be asked.
    EXPECT_TRUE(lt::live_link(w->app, outing)->controller.reception_stopped());
}

}  // namespace
}  // namespace kelvanor::desk::live::testing
