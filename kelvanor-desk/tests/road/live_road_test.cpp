// The live road in the program's window: a person loads the circuit's track, signs in to the
// cloud on the loopback from the cloud browser, and adds the team's live device from its Live
// Devices tab. The program's own attach subscribes through that cloud, whose create call hands
// the program's offer to the device, a real WebRTC peer (werift) publishing a drive around the
// circuit. The live outing grows in the files panel, its laps come one by one, and the laps the
// person selects are drawn in the page's plots. The main window is closed with the scripts
// window open; the next start brings the track back, and not the live outing, which has no
// file to come back from. The events a device sends with its session are listed for its laps in
// the page's events widget.

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string_view>

#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/events/events_widget.hpp"
#include "kelvanor-desk/live_telemetry/pipeline.hpp"
#include "kelvanor-desk/live_telemetry/transport/live_transport.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"
#include "kelvanor-desk/orsolt_cloud/overdue_cloud_calls.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "laps/circuit_fixture.hpp"
#include "live_telemetry/device_peer.hpp"
#include "live_telemetry/live_stream_fixture.hpp"
#include "road/loopback_only_network.hpp"
#include "road/road_views.hpp"
#include "support/base64_encoding.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/telemetry_plot_probe.hpp"
#include "support/test_certificates.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"
#include "telemetry-lib/track/track_file.hpp"

namespace kelvanor::desk {
namespace {

namespace lt = live_telemetry;
using application::Json;
using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::RecordedRequest;
using orsolt::api::testing::TestReply;
using testing::click_button;
using testing::outings;
using testing::ProgramHome;
using testing::RoadProgram;

constexpr char device_name[] = "Car 7 logger";
constexpr char create_route[] = "POST /v1/live-telemetry/subscriptions";
constexpr char delete_route[] = "DELETE /v1/live-telemetry/subscriptions/sub-1";
// The device sends a frame of 64 samples (3.2 s of driving) every 40 ms: the drive arrives at
// 80 times its speed, slowly enough for its laps to come one by one.
constexpr int frame_interval_ms = 40;

const std::string me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann Driver"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Northern Racing"}],)"
    R"("uploadOrganizations":[{"id":"org-1","name":"Northern Racing"}]})";

// A drive around the circuit: the out lap, three laps of about a minute, the in lap.
telemetry::FileHandle circuit_drive() {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
    builder.drive(5.0, 60.0)
        .drive(62.0, 62.0)
        .drive(61.0, 61.0)
        .drive(63.0, 63.0)
        .drive(20.0, 60.0);
    return builder.build();
}

// The drive as the device publishes it, the session ended after its last sample; the events, when
// given, come in a frame of their own after the samples.
lt::test::WrittenStream published_stream(const telemetry::TelemetryFile& drive,
                                         std::vector<telemetry::TelemetryEvent> events) {
    if (events.empty())
        return lt::test::write_stream(drive, true);
    lt::test::WrittenStream stream = lt::test::write_stream(drive, false);
    std::uint64_t sequence = stream.frames.size() + 1;  // the sequence numbers start at 1
    stream.frames.push_back(
        *telemetry::encode_frame(telemetry::AklnEvents{std::move(events)}, sequence++));
    stream.frames.push_back(*telemetry::encode_frame(
        telemetry::AklnEnd{.through = drive.sample_count() - 1, .scope = 1, .reason = 0},
        sequence));
    return stream;
}

// The stream fields of the cloud's subscription reply: the publisher's header and its identity.
Json stream_fields(const telemetry::AklnStreamHeader& header) {
    const auto bytes = *telemetry::encode_frame(header, 0);
    return {{"aklnHeader", lt::encode_base64(bytes)},
            {"protocolVersion", lt::live_protocol_version},
            {"schemaFingerprint", lt::lower_hex(header.schema_fingerprint)},
            {"logicalSessionId", lt::uuid_text(header.logical_session_id)},
            {"epochId", lt::uuid_text(header.stream_epoch_id)}};
}

std::vector<std::string> as_strings(const std::vector<std::vector<std::uint8_t>>& frames) {
    std::vector<std::string> written;
    for (const auto& frame : frames)
        written.emplace_back(frame.begin(), frame.end());
    return written;
}

std::string rfc3339_in(std::chrono::seconds from_now) {
    return format_rfc3339(std::chrono::system_clock::now() + from_now);
}

// The team's cloud on the loopback with its one live device, a werift peer that publishes the
// circuit drive once the program's subscription reaches it.
struct LiveCloud {
    const telemetry::FileHandle drive = circuit_drive();
    const lt::test::WrittenStream stream;
    std::mutex device_mutex;
    std::unique_ptr<live::testing::DevicePeer> device;
    CloudTestServer api{routes()};

    // The device's frames, with the events it sends, are written into `folder`.
    explicit LiveCloud(const std::filesystem::path& folder,
                       std::vector<telemetry::TelemetryEvent> events = {})
        : stream(published_stream(*drive, std::move(events))) {
        live::testing::DevicePeerOptions options{.frames = folder / "frames.bin",
                                                 .interval_ms = frame_interval_ms};
        live::testing::write_frames(options.frames, as_strings(stream.frames));
        device = std::make_unique<live::testing::DevicePeer>(options);
    }

    std::string live_devices_json() const {
        return Json{{"items",
                     {{{"deviceId", "dev-1"},
                       {"deviceName", device_name},
                       {"telemetryStreamId", "stream-1"},
                       {"logicalSessionId", lt::uuid_text(stream.header.logical_session_id)},
                       {"epochId", lt::uuid_text(stream.header.stream_epoch_id)},
                       {"startedAt", "2026-12-28T10:00:00Z"},
                       {"lastActivityAt", "2026-12-28T10:05:00Z"}}}}}
            .dump();
    }

    // The subscription's create call carries the program's offer to the device, and the
    // device's answer back, with the stream the device publishes.
    TestReply subscribe() {
        TestReply reply;
        reply.respond = [this](const RecordedRequest& request) {
            const Json body = Json::parse(request.body, nullptr, false);
            std::lock_guard lock(device_mutex);
            if (body.is_discarded() || !device || body.value("telemetryStreamId", "") != "stream-1")
                return json_reply(500, "{}");
            Json created{{"id", "sub-1"},
                         {"sdpAnswer", device->answer(body.value("sdpOffer", ""))},
                         {"expiresAt", rfc3339_in(std::chrono::hours(1))}};
            created.update(stream_fields(stream.header));
            return json_reply(201, created.dump());
        };
        return reply;
    }

    std::map<std::string, std::vector<TestReply>> routes() {
        using namespace orsolt::api::testing;
        const std::string empty_page = R"({"items":[],"revision":"r"})";
        return {
            {device_route, {json_reply(200, device_authorization_json(1))}},
            {token_route, {token_reply("access-secret-1", "refresh-secret-1")}},
            {"GET /v1/me", {json_reply(200, me_json)}},
            {"GET /v1/live-devices?organizationId=org-1", {json_reply(200, live_devices_json())}},
            {create_route, {subscribe()}},
            {"POST /v1/live-telemetry/subscriptions/sub-1/complete",
             {json_reply(200, R"({"dataChannel":{"name":"telemetry","id":7}})")}},
            {"POST /v1/live-telemetry/subscriptions/sub-1/renew",
             {json_reply(200, Json{{"expiresAt", rfc3339_in(std::chrono::hours(1))}}.dump())}},
            {delete_route, {TestReply{.status = 204}}},
            // The browser's other tabs find nothing for the team.
            {"GET /v1/resource-filter-options/*",
             {json_reply(200, json_of(orsolt::api::ResourceFilterOptions{}))}},
            {"GET /v1/outings*", {json_reply(200, empty_page)}},
            {"GET /v1/laps*", {json_reply(200, empty_page)}},
            {"GET /v1/track-definitions*", {json_reply(200, empty_page)}},
            {"GET /v1/events*", {json_reply(200, empty_page)}},
        };
    }

    // The program's cloud settings for this cloud, and live links that gather on the loopback
    // and ask no STUN server, unless the program keeps its own way of gathering.
    std::function<void(kui::App&)> settings(const ProgramHome& home,
                                            bool own_gathering = false) const {
        return [this, own_gathering, downloads = home.root.path() / "downloads"](kui::App& app) {
            CloudProgramSettings settings;
            settings.runtime.session = {
                .api_base_url = api.url(),
                .sign_in_base_url = api.url("auth/"),
                .client_id = "kelvanor-desktop",
                .ca_file = orsolt::api::testing::test_certificates().authority};
            settings.runtime.downloads_folder = downloads;
            settings.open_url = [](const std::string&) {};
            settings.poll_wait = [](std::chrono::seconds) {};
            app.set_global(std::move(settings));
            if (!own_gathering)
                app.set_global(
                    live::LivePeerSettings{.stun_host = "", .local_addresses = {"127.0.0.1"}});
        };
    }

    // The offer the program made in its subscription's create call.
    std::string offer() const {
        for (const auto& request : api.requests())
            if (request.method + " " + request.target == create_route)
                return Json::parse(request.body, nullptr, false).value("sdpOffer", "");
        return "";
    }

    std::size_t requests_to(const std::string& route) const {
        std::size_t count = 0;
        for (const auto& request : api.requests())
            count += request.method + " " + request.target == route;
        return count;
    }
};

std::optional<telemetry::Point> loaded_finish(RoadProgram& program) {
    const auto* global = program.app().try_global<GlobalTrack>();
    if (!global || !global->track || !global->track->track)
        return std::nullopt;
    return global->track->track->finish_point();
}

// The live outing's state as the files panel shows it.
std::string live_state(RoadProgram& program) {
    constexpr std::array<std::string_view, 6> states{
        "Connecting", "Waiting for telemetry", "Live", "Reconnecting", "Disconnected", "Finished"};
    for (const std::string& text : program.drawn_texts())
        if (std::ranges::find(states, text) != states.end())
            return text;
    return "no live state shown";
}

TEST(ALiveRoad, ASessionAddedFromTheCloudBrowserStreamsItsLapsIntoThePlots) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    (void)orsolt::api::testing::test_certificates();  // made before the home takes the temp folder
    ProgramHome home;
    LiveCloud cloud(home.root.path());
    const telemetry::TrackHandle track =
        telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
    const auto track_file = home.root.path() / "circuit.ktrck";
    ASSERT_TRUE(telemetry::save_track_file(*track, track_file));
    Json workspace;
    {
        RoadProgram program(home, cloud.settings(home));
        program.app().set_global(
            FileDialogs{.chooser = [&](const FileDialogRequest&, FileDialogAnswer reply,
                                       kui::App&) { reply({track_file}); }});
        ASSERT_TRUE(click_button(program, "Load Track"));
        ASSERT_TRUE(program.settle_until([&] { return loaded_finish(program).has_value(); }));
        EXPECT_NEAR(loaded_finish(program)->lat, track->finish_point().lat, 1e-9);

        ASSERT_TRUE(testing::sign_in_from_settings(program, "Ann Driver"));
        ASSERT_TRUE(click_button(program, "Orsolt Cloud")) << "the toolbar's cloud button";
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text(cloud_panel_title); }));
        program.let_time_pass(std::chrono::seconds(1));  // the sheet slides in
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Ann Driver"); }));
        // The browser opens on the Current Event; the devices are a tab away.
        ASSERT_TRUE(program.settle_until([&] {
            return click_button(program, "Live Devices") && program.shows_text(device_name);
        }));
        program.screenshot("live_0_devices");
        // A click of the tab shown searches again.
        const std::string listing = "GET /v1/live-devices?organizationId=org-1";
        const std::size_t searched = cloud.requests_to(listing);
        ASSERT_TRUE(click_button(program, "Live Devices"));
        ASSERT_TRUE(
            program.settle_until([&] { return cloud.requests_to(listing) == searched + 1; }));

        // The Add lists the live outing at once; the device then reads Added and takes no
        // second Add.
        ASSERT_TRUE(click_button(program, "Add"));
        ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }));
        const kui::Entity<LoadedOuting> live = outings(program)[0];
        EXPECT_EQ(live.read(program.app()).name, device_name);
        // A device added from the browser is followed: its row offers to pause the following.
        ASSERT_TRUE(program.settle_until([&] {
            for (const kui::SvgPrimitive* svg : program.window().scene().all<kui::SvgPrimitive>())
                if (svg->path.view() == "icons/figma-pause.svg")
                    return true;
            return false;
        }));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Added"); }));
        (void)click_button(program, "Added");
        program.let_time_pass(std::chrono::milliseconds(200));
        EXPECT_EQ(outings(program).size(), 1u);

        // The browser's sheet gives the files panel back while the device publishes; the laps
        // come one by one until the device ends its session.
        const kui::Window::AccessNode* close = nullptr;
        for (const auto* node : program.nodes(kui::AccessRole::button, "Close"))
            if (node->info.label.view() == "Close" && node->bounds.origin.y > 48.0F)
                close = node;
        ASSERT_TRUE(program.click_node(close));
        std::vector<std::size_t> seen;
        ASSERT_TRUE(program.settle_until([&] {
            const std::size_t laps = testing::laps_of(program, live).size();
            if (seen.empty() || seen.back() != laps)
                seen.push_back(laps);
            return program.shows_text("Finished");
        })) << live_state(program);
        program.screenshot("live_1_finished");
        EXPECT_GT(seen.size(), 3U) << "the laps came one by one";
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "laps only grow";
        EXPECT_EQ(cloud.requests_to(create_route), 1U);
        const auto file_laps = telemetry::whole_file_laps(cloud.drive, track);
        const auto laps = testing::laps_of(program, live);
        ASSERT_EQ(laps.size(), file_laps.size());
        for (std::size_t i = 0; i < laps.size(); ++i) {
            const telemetry::LapPtr& lap = *laps[i].read(program.app()).lap;
            EXPECT_NEAR(lap->start, file_laps[i].start, 1e-9) << i;
            EXPECT_NEAR(lap->end, file_laps[i].end, 1e-9) << i;
        }

        // Two of the laps driven, picked in the files panel, are drawn in the Speed plot: their
        // series are computed, and their colours stand in its drawing area of the frame.
        const auto speed = testing::plot_titled(program, "Speed");
        ASSERT_TRUE(speed) << "the page has its Speed plot";
        const kui::Bounds drawing = TelemetryPlotProbe::drawing_area(speed->read(program.app()));
        // Before a lap is picked only the cursor's line is vivid there.
        const std::size_t before = program.vivid_pixels(drawing);
        ASSERT_GE(laps.size(), 4U);
        // Following kept the newest lap chosen; the two picked join it.
        const std::size_t followed = testing::selection(program).entries.size();
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[1])));
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[2])));
        ASSERT_EQ(testing::selection(program).entries.size(), followed + 2);
        EXPECT_TRUE(program.settle_until([&] { return testing::traces_drawn(program, *speed); }))
            << "the live laps' series";
        // A lap's trace crosses the whole drawing area; thin and smoothed, not every pixel of
        // it is vivid.
        EXPECT_GT(program.vivid_pixels(drawing),
                  before + static_cast<std::size_t>(drawing.size.width / 2))
            << "the live laps are drawn, not only listed";
        program.screenshot("live_2_laps_drawn");
        workspace = testing::kept_workspace(program);

        ASSERT_TRUE(program.click_text("Scripts"));
        ASSERT_GT(program.app().windows().size(), 1U) << "the scripts window is open";
    }
    // The link ended with the session: its subscription is gone from the cloud.
    EXPECT_EQ(cloud.requests_to(delete_route), 1U);

    // The track comes back; the live outing has no file to come back from.
    RoadProgram again(home, cloud.settings(home));
    ASSERT_TRUE(again.settle_until([&] { return loaded_finish(again).has_value(); }));
    EXPECT_NEAR(loaded_finish(again)->lat, track->finish_point().lat, 1e-9);
    EXPECT_TRUE(outings(again).empty());
    const Json restored = testing::kept_workspace(again);
    // A document leaves out what it does not hold (no outings, no laps).
    const auto part_of = [](const Json& document, const char* part) {
        return document.contains(part) ? document.at(part) : Json();
    };
    for (const char* part : {"layout", "settings", "x_axis", "track", "outings", "laps"})
        EXPECT_EQ(part_of(restored, part), part_of(workspace, part)) << part;
    EXPECT_FALSE(workspace.contains("outings")) << "the live outing is not kept";
    again.screenshot("live_3_restarted");
    wait_for_overdue_cloud_calls(std::chrono::seconds(10));
}

// The person loads the circuit's track, signs in, adds the team's live device from the cloud
// browser and keeps the files panel in view until the device ends its session.
void follow_live_device_to_its_end(RoadProgram& program, LiveCloud& cloud,
                                   const std::filesystem::path& track_file) {
    program.app().set_global(
        FileDialogs{.chooser = [&](const FileDialogRequest&, FileDialogAnswer reply, kui::App&) {
            reply({track_file});
        }});
    ASSERT_TRUE(click_button(program, "Load Track"));
    ASSERT_TRUE(program.settle_until([&] { return loaded_finish(program).has_value(); }));
    ASSERT_TRUE(testing::sign_in_from_settings(program, "Ann Driver"));
    ASSERT_TRUE(click_button(program, "Orsolt Cloud"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text(cloud_panel_title); }));
    program.let_time_pass(std::chrono::seconds(1));  // the sheet slides in
    ASSERT_TRUE(program.settle_until(
        [&] { return click_button(program, "Live Devices") && program.shows_text(device_name); }));
    ASSERT_TRUE(click_button(program, "Add"));
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }));
    const kui::Window::AccessNode* close = nullptr;
    for (const auto* node : program.nodes(kui::AccessRole::button, "Close"))
        if (node->info.label.view() == "Close" && node->bounds.origin.y > 48.0F)
            close = node;
    ASSERT_TRUE(program.click_node(close));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Finished"); }))
        << live_state(program);
    ASSERT_EQ(cloud.requests_to(create_route), 1U);
}

// Whether every interface address of this machine is a loopback one.
bool only_loopback_addresses() {
    ifaddrs* addresses = nullptr;
    if (getifaddrs(&addresses) != 0)
        return false;
    bool only_loopback = true;
    for (const ifaddrs* entry = addresses; entry != nullptr; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && (entry->ifa_flags & IFF_LOOPBACK) == 0)
            only_loopback = false;
    freeifaddrs(addresses);
    return only_loopback;
}

// On a machine whose only network is its loopback, the program's own live link, which asks
// for no addresses of its own, still reaches the cloud's relay on that machine: it offers its
// loopback, and the device's whole session comes in.
TEST(ALiveRoad, ADeviceIsFollowedOnAMachineWhoseOnlyNetworkIsItsLoopback) {
    std::string why;
    if (!testing::in_loopback_only_network()) {
        const std::optional<bool> passed = testing::passes_in_loopback_only_network(why);
        if (!passed)
            GTEST_SKIP() << why;
        EXPECT_TRUE(*passed) << "the road in a loopback-only network";
        return;
    }
    ASSERT_TRUE(only_loopback_addresses());
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    (void)orsolt::api::testing::test_certificates();  // made before the home takes the temp folder
    ProgramHome home;
    LiveCloud cloud(home.root.path());
    const telemetry::TrackHandle track =
        telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
    const auto track_file = home.root.path() / "circuit.ktrck";
    ASSERT_TRUE(telemetry::save_track_file(*track, track_file));
    RoadProgram program(home, cloud.settings(home, true));
    follow_live_device_to_its_end(program, cloud, track_file);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_NE(cloud.offer().find(" 127.0.0.1 "), std::string::npos) << cloud.offer();
    const kui::Entity<LoadedOuting> live = outings(program)[0];
    EXPECT_EQ(testing::laps_of(program, live).size(),
              telemetry::whole_file_laps(cloud.drive, track).size());
    wait_for_overdue_cloud_calls(std::chrono::seconds(10));
}

// The rows of the page's events widget; none while the page has no such widget.
std::size_t live_events_listed(RoadProgram& program) {
    auto page = testing::active_page(program);
    if (!page)
        return 0;
    for (const PageRow& row : page->read(program.app()).rows) {
        if (row.kind != RowKind::Widgets || !row.widgets)
            continue;
        for (const auto& widget : row.widgets->read(program.app()).widgets)
            if (const auto& content = widget.read(program.app()).content)
                if (auto view = content->downcast<EventsWidget>())
                    return view->read(program.app()).rows().size();
    }
    return 0;
}

// The device calls the car in during its session. Once the person selects one of the live laps,
// the page's events widget, which lists the events of the selected laps' outings, lists that
// call: the live outing holds the file its laps are cut from.
TEST(ALiveRoad, TheEventsADeviceSendsAreListedForTheSelectedLiveLap) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    (void)orsolt::api::testing::test_certificates();  // made before the home takes the temp folder
    ProgramHome home;
    const telemetry::FileHandle drive = circuit_drive();
    const telemetry::TelemetryEvent call{
        .id = "pit-call-1",
        .timestamp = drive->time_at_sample(drive->sample_count() / 2),
        .end_timestamp = std::nullopt,
        .event_type = "team.pit_call",
        .text = "Box this lap",
        .value = std::nullopt};
    LiveCloud cloud(home.root.path(), {call});
    const telemetry::TrackHandle track =
        telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
    const auto track_file = home.root.path() / "circuit.ktrck";
    ASSERT_TRUE(telemetry::save_track_file(*track, track_file));
    RoadProgram program(home, cloud.settings(home));
    follow_live_device_to_its_end(program, cloud, track_file);
    if (::testing::Test::HasFatalFailure())
        return;
    const kui::Entity<LoadedOuting> live = outings(program)[0];
    ASSERT_EQ(live.read(program.app()).telemetry->events().size(), 1U) << "the call was received";

    auto page = testing::active_page(program);
    ASSERT_TRUE(page);
    program.app().update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_item_of_kind(AddItemKind::Events, std::nullopt, program.window(), cx);
    });
    program.settle();
    const auto laps = testing::laps_of(program, live);
    ASSERT_GE(laps.size(), 3U);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[2])));
    const bool shown = program.settle_until([&] {
        program.let_time_pass(std::chrono::milliseconds(50));
        return live_events_listed(program) >= 1;
    });
    program.screenshot("live_4_events_listed");
    ASSERT_TRUE(shown) << "the device's call is listed for its live lap";
    EXPECT_EQ(live_events_listed(program), 1U);
    EXPECT_TRUE(program.shows_text("1 event"));
    wait_for_overdue_cloud_calls(std::chrono::seconds(10));
}

}  // namespace
}  // namespace kelvanor::desk
