// A live outing in the real files panel: listed when its connection is added, growing and
// showing its lap as frames of a real recording arrive.
#include <gtest/gtest.h>

#include "files_panel/outing_menu.hpp"
#include "files_panel/outing_row.hpp"
#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/live_telemetry/session_registry.hpp"
#include "laps/circuit_fixture.hpp"
#include "live_telemetry/live_road_fixture.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/screenshot.hpp"

namespace kelvanor::desk {
namespace {

namespace lt = live_telemetry;

// One window is carried through the whole life of a connection: attached, fed, folded, asked for
// its menus, paused and disconnected. The stages depend on each other, so a step moved or removed
// changes what the later ones find.
TEST(LiveOutingPanel, TheLiveOutingIsListedAndItsLapAppearsAsFramesArrive) {
    testing::PanelWindow w;
    lt::install_live_coordinator(w.app);
    lt::install_live_health(w.app);
    // Set empty before the outing exists, so the channels found here later were put there while
    // this outing was received.
    w.app.set_global(AvailableExtraChannels{});
    std::vector<std::shared_ptr<lt::LiveAttachTask>> tasks;
    // The attach is not run in the background here: spawn_attach just keeps the task, and the test
    // plays the worker's part with the task's token and event queue.
    lt::LiveConnectContext context{
        .registry = std::make_shared<lt::LiveSessionRegistry>(),
        .authorization_generation = [] { return std::uint64_t{1}; },
        .spawn_attach =
            [&](lt::LiveAttachTask task) {
                tasks.push_back(std::make_shared<lt::LiveAttachTask>(std::move(task)));
            }};
    const auto& stream = lt::test::amg_stream();
    application::LiveDevice device{
        .device_id = "car-7",
        .device_name = "Car 7",
        .telemetry_stream_id = "stream-1",
        .logical_session_id = lt::uuid_text(stream.header.logical_session_id),
        .epoch_id = "",
        .started_at = "",
        .last_activity_at = ""};
    // A refused attach ends the test at value(), which throws when there is no handle. The call
    // must already have handed its task to spawn_attach, because tasks.back() is used below.
    auto handle =
        lt::begin_live_attach(context, device, "org", lt::live_wake_signal(w.app), 1).value();
    // The outing is given the handle's queue and token, while the announcement below is pushed
    // through the task's queue. Laps appear only if both are ends of the same connection.
    const auto outing =
        lt::add_live_outing(w.app, device.device_name, handle.events, handle.token, nullptr, true);
    EXPECT_EQ(w.state().outings.size(), 1u);

    // The link runs under a child of the attach's token, so it can be cancelled on its own. The
    // test keeps this token to see at the end that Disconnect reached the link.
    lt::CancellationToken link_token = tasks.back()->token.child();
    auto link = lt::LiveLinkControl::create(link_token, stream.header.channels.size());
    // Frames admitted to the link are worked through on this object's own thread, which is why the
    // test has to wait for the queue. Declared after the link and its token, it is destroyed
    // before them.
    lt::LivePipelineThread pipeline(
        lt::LivePipeline(stream.header, link, lt::live_wake_signal(w.app), 1));
    // A false result is the success case here: try_push yields something only when the event was
    // not taken. Until this announcement arrives the outing has no link to read from.
    ASSERT_FALSE(tasks.back()->events->try_push(lt::LiveEvent{
        .attempt = 1, .body = lt::LiveLinkAnnouncement{stream.header, link, link_token}}));
    // Gives the pipeline time to empty the queue and runs live turns meanwhile, as no event loop
    // does it for the test. With 100,000 rounds of at least 50 microseconds it waits five seconds
    // or more before giving up, and a stuck pipeline then shows in the checks that follow rather
    // than as a hang.
    const auto settle = [&] {
        for (int i = 0;
             i < 100000 && link->queue_snapshot(std::chrono::steady_clock::now()).frames != 0;
             ++i) {
            lt::process_live_turn(w.app);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        // The loop stops as soon as the queue is empty, perhaps before a turn has taken in what
        // the last frames produced, so one more turn follows.
        lt::process_live_turn(w.app);
    };
    // Half of the recording leaves the session unfinished, so the outing is still receiving when
    // its label and menu are checked. Draining after frames 7, 15, 23 and so on keeps the backlog
    // to about eight, so that admit does not refuse a frame.
    for (std::size_t i = 0; i < stream.frames.size() / 2; ++i) {
        ASSERT_TRUE(link->admit(stream.frames[i], std::chrono::steady_clock::now()));
        if (i % 8 == 7)
            settle();
    }
    // Takes in the frames left over when the number fed is not a multiple of eight. The window's
    // own settle comes second, so that it shows the outing as it now stands.
    settle();
    w.settle();
    // No track is loaded: the outing's first samples ask for one, once. Dismissed here.
    ASSERT_EQ(w.dialog_count(), 1u);
    const auto asked = w.texts();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "No track loaded"), asked.end());
    // Closed through the root, as the window owns its dialogs there. Left open, it would spoil the
    // later check that Configure Channels opens none.
    orsolt::ui::Root::update(
        w.window, w.app,
        [](orsolt::ui::Root& root, kui::Window& window, kui::Context<orsolt::ui::Root>& cx) {
            root.close_dialog(window, cx);
        });
    w.settle();
    ASSERT_EQ(w.dialog_count(), 0u);
    // A reference into the outing's state, used again after folding and unfolding. No further
    // frames are admitted, so the single lap and its id stay the same.
    const auto& laps = outing.read(w.app).laps;
    ASSERT_EQ(laps.size(), 1u);
    EXPECT_NE(w.lap_row(laps[0].id()), nullptr) << "the growing lap has its row";
    EXPECT_TRUE(w.selection().contains(laps[0].id())) << "following selects it";
    const auto texts = w.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Car 7"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Live"), texts.end());
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "files_panel_live_outing.png"));
    // Folded away, the laps go; the connection's status and the follow button stay.
    toggle_outing_expanded(w.app, outing);
    // The test clock moves only by hand, so the time the fold takes has to be passed explicitly
    // before the row can be expected to be gone.
    w.test_app.advance_clock(std::chrono::milliseconds(200));
    w.settle();
    // The lap itself is still in the outing; a null row means that the panel no longer shows it.
    EXPECT_EQ(w.lap_row(laps[0].id()), nullptr);
    const auto folded = w.texts();
    EXPECT_NE(std::find(folded.begin(), folded.end(), "Live"), folded.end());
    EXPECT_NE(w.node(kui::AccessRole::button, "Pause live following (driving cursor)"), nullptr);
    toggle_outing_expanded(w.app, outing);
    w.test_app.advance_clock(std::chrono::milliseconds(200));
    w.settle();

    // The device's channels are offered wherever channels are chosen, as a loaded file's are.
    const auto device_channels = outing_channel_items(*outing.read(w.app).telemetry);
    // This must hold before the loop below means much: with few or no items, the loop would pass
    // without having checked the device's own channels.
    ASSERT_GT(device_channels.size(), 5u) << "more than the five channels every outing has";
    const auto& offered = w.app.global<AvailableExtraChannels>().channels;
    for (const auto& item : device_channels)
        EXPECT_TRUE(std::ranges::any_of(offered, [&](const RecordedChannelItem& o) {
            return o.channel == item.channel;
        })) << item.channel;

    // Its channels come from the device while it receives: Configure Channels only says so.
    const auto menu =
        outing_menu(orsolt::ui::PopupMenu(), outing, w.panel.downgrade(), w.window, w.app);
    // The menu is built but not opened, so the entry's handler is called directly. Should no entry
    // match, nothing is called and the notification expected below is missing.
    for (const auto& item : menu.items())
        if (item.text.view() == "Configure Channels" && item.handler)
            (*item.handler)(kui::ClickEvent{}, w.window, w.app);
    w.settle();
    // The whole list is compared, so this also shows that none of the earlier stages raised a
    // notification.
    EXPECT_EQ(w.notifications(),
              (std::vector<std::string>{"Channel definitions come from the live device. Configure "
                                        "this outing after the live session finishes."}));
    EXPECT_EQ(w.dialog_count(), 0u);

    // While it receives, its menu offers Disconnect between Extend by and Close.
    std::vector<std::string> entries;
    for (const auto& item : menu.items())
        entries.emplace_back(item.text.view());
    const auto disconnect_item = std::find(entries.begin(), entries.end(), "Disconnect");
    ASSERT_NE(disconnect_item, entries.end());
    EXPECT_LT(std::find(entries.begin(), entries.end(), "Extend by"), disconnect_item);
    EXPECT_GT(std::find(entries.begin(), entries.end(), "Close"), disconnect_item);
    EXPECT_FALSE(menu.items()[disconnect_item - entries.begin()].disabled)
        << "no lap update waits to be applied";

    // The outing's own controls: following paused, then the link detached.
    const auto* follow = w.node(kui::AccessRole::button, "Pause live following (driving cursor)");
    ASSERT_NE(follow, nullptr) << "a following outing drives the cursor";
    w.click(*follow);
    // The click is followed by a live turn before the link's flag is read; the button's new label
    // needs the window to settle as well.
    lt::process_live_turn(w.app);
    EXPECT_FALSE(lt::live_link(w.app, outing)->following);
    w.settle();
    EXPECT_NE(w.node(kui::AccessRole::button, "Follow live telemetry"), nullptr);
    EXPECT_EQ(w.node(kui::AccessRole::button, "Disconnect"), nullptr)
        << "the row has no Disconnect of its own: the menu has it";
    // A menu describes the outing as it was when the menu was built, so a new one is made after
    // the pause, and another after the disconnect.
    const auto receiving =
        outing_menu(orsolt::ui::PopupMenu(), outing, w.panel.downgrade(), w.window, w.app);
    for (const auto& item : receiving.items())
        if (item.text.view() == "Disconnect" && item.handler)
            (*item.handler)(kui::ClickEvent{}, w.window, w.app);
    w.settle();
    EXPECT_EQ(lt::live_link(w.app, outing)->controller.state().kind,
              lt::LiveConnectionState::Kind::disconnected);
    // Disconnecting has to stop the link as well as change the label: a link left running would go
    // on accepting frames.
    EXPECT_TRUE(link_token.is_cancelled());
    EXPECT_NE(w.node(kui::AccessRole::button, "Follow live telemetry"), nullptr)
        << "the follow button stays; only a finished or failed session rests it";
    EXPECT_EQ(outing.read(w.app).laps.size(), 1u) << "what was received stays";
    const auto after =
        outing_menu(orsolt::ui::PopupMenu(), outing, w.panel.downgrade(), w.window, w.app);
    for (const auto& item : after.items())
        EXPECT_NE(item.text.view(), "Disconnect") << "a finished session has nothing to disconnect";
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "files_panel_live_disconnected.png"));
    // Already cancelled if Disconnect worked. If that check failed, the test still runs on to
    // here, and this stops the link before the pipeline is destroyed.
    link_token.cancel();
}

// With a track loaded, an outing whose connection uses the stream's track information finds its
// laps with the stream's own finish point; one that uses the loaded track follows it.
TEST(LiveOutingPanel, AStreamTrackOutingKeepsTheStreamsFinishPointWhileATrackIsLoaded) {
    // Each round has its own window and loads the same kind of circuit, so the stream_track flag
    // is the one difference between the two results.
    for (const bool stream_track : {true, false}) {
        SCOPED_TRACE(stream_track ? "the stream's track" : "the loaded track");
        testing::PanelWindow w;
        lt::install_live_coordinator(w.app);
        lt::install_live_health(w.app);
        track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                            .source_path = std::nullopt},
                               false, false, w.app);
        const telemetry::TrackHandle loaded = current_track_handle(w.app);
        ASSERT_TRUE(loaded);
        const auto& stream = lt::test::amg_stream();
        auto events = std::make_shared<lt::LiveEvents>(16);
        lt::CancellationToken token;
        // The outing is put together step by step here, because the flag has to be set before the
        // connection is added and the first samples choose a finish point.
        const auto outing = lt::create_live_outing(w.app, "Car 7", events, token, nullptr);
        // As the connect's staging step marks the outing of a "stream" connect.
        w.app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            state.live->stream_track = stream_track;
        });
        if (auto panel = files_panel(w.app))
            w.app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
                add_outing(state, cx, outing);
            });
        lt::add_live_connection(w.app, outing, false);

        lt::CancellationToken link_token = token.child();
        auto link = lt::LiveLinkControl::create(link_token, stream.header.channels.size());
        lt::LivePipelineThread pipeline(
            lt::LivePipeline(stream.header, link, lt::live_wake_signal(w.app), 1));
        ASSERT_FALSE(events->try_push(lt::LiveEvent{
            .attempt = 1, .body = lt::LiveLinkAnnouncement{stream.header, link, link_token}}));
        for (std::size_t i = 0; i < stream.frames.size() / 2; ++i) {
            ASSERT_TRUE(link->admit(stream.frames[i], std::chrono::steady_clock::now()));
            if (i % 8 == 7)
                for (int k = 0; k < 100000 &&
                                link->queue_snapshot(std::chrono::steady_clock::now()).frames != 0;
                     ++k) {
                    lt::process_live_turn(w.app);
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
        }
        for (int k = 0;
             k < 100000 && link->queue_snapshot(std::chrono::steady_clock::now()).frames != 0;
             ++k) {
            lt::process_live_turn(w.app);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        lt::process_live_turn(w.app);
        w.settle();
        const lt::LiveController& controller = lt::live_link(w.app, outing)->controller;
        // Without an outing the controller could have no track for that reason alone, and the null
        // expected in the stream's case would prove nothing.
        ASSERT_TRUE(controller.outing());
        if (stream_track) {
            EXPECT_EQ(controller.track(), nullptr) << "the stream's own finish point";
            EXPECT_EQ(outing.read(w.app).laps.size(), 1u) << "the stream's lap, as without a track";
        } else {
            EXPECT_EQ(controller.track(), loaded);
        }
        link_token.cancel();
    }
}

// A drive of `seconds` around the synthetic circuit whose first `without` samples carry no
// position.
telemetry::FileHandle drive_without_positions(double seconds, std::uint64_t without) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(seconds, 60);
    // A built file is shared as const, so its state is copied, the two position channels are
    // changed in the copy, and a new file is made from it.
    telemetry::TelemetryFileState state = builder.build()->state_copy();
    for (telemetry::TelemetryChannel& channel : state.channels_for_change()) {
        if (channel.name.name != "latitude" && channel.name.name != "longitude")
            continue;
        std::vector<std::optional<double>> values;
        // Values are blanked rather than removed, so the channel keeps its length. With `without`
        // equal to the sample count no position remains; with 1,200 of 1,500 the last 300 keep
        // theirs.
        for (std::uint64_t i = 0; i < channel.values.size(); ++i)
            values.push_back(i < without ? std::nullopt : channel.values.optional_float(i));
        channel.values = telemetry::ChannelValues::from_optional_floats(values);
    }
    return std::make_shared<const telemetry::TelemetryFile>(
        telemetry::TelemetryFile::from_state(std::move(state)));
}

// A live outing is compared with the track the program shows at its first position, however many
// samples come before it, and whichever track its laps follow: here the stream's own.
TEST(LiveOutingPanel, TheTrackCheckWaitsForTheFirstPositionAndComparesItWithTheCurrentTrack) {
    testing::PanelWindow w;
    telemetry::testing::CircuitSpec elsewhere;
    elsewhere.centre = {47.22, 14.76};  // some 7,400 km from the drive
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track(elsewhere),
                                        .source_path = std::nullopt},
                           false, false, w.app);
    const auto outing = lt::create_live_outing(w.app, "Car 7", std::make_shared<lt::LiveEvents>(16),
                                               lt::CancellationToken(), nullptr);
    w.app.update(outing, [](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        state.live->stream_track = true;
    });
    // Stands in for a growing stream, as no pipeline runs in this test. The file is replaced
    // before the check is called, because the check looks at the telemetry the outing holds.
    const auto update_with = [&](telemetry::FileHandle file) {
        w.app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            state.telemetry = std::move(file);
        });
        lt::offer_live_track_choice(w.app, outing);
        w.settle();
    };
    // The stream grows: 1,200 samples without a position, then 300 more that have one.
    const std::uint64_t samples = drive_without_positions(120, 0)->sample_count();
    ASSERT_GT(samples, 1000u);
    update_with(drive_without_positions(120, samples));
    EXPECT_EQ(w.dialog_count(), 0u);
    EXPECT_FALSE(lt::live_link(w.app, outing)->track_checked) << "no position: asked again";
    // The same number of blanks in a longer drive: 1,500 samples at ten a second, of which number
    // 1,200 is the first with a position. The dialog therefore depends on a sample far from the
    // start.
    update_with(drive_without_positions(150, samples));
    ASSERT_EQ(w.dialog_count(), 1u);
    const auto texts = w.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Data doesn't match track"), texts.end());
    EXPECT_TRUE(lt::live_link(w.app, outing)->track_checked);
}

}  // namespace
}  // namespace kelvanor::desk
