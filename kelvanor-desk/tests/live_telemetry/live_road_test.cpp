// A real recording streamed through the live path as a publisher sends it: the frames of
// amg.ibt, written by the test, admitted one by one into a real link control, parsed by the
// pipeline on its own thread and applied by the coordinator's turns into a live outing.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/live_telemetry/connect_preparation.hpp"
#include "laps/circuit_fixture.hpp"
#include "live_telemetry/live_road_fixture.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using Kind = LiveConnectionState::Kind;
using test::amg_file;
using test::amg_stream;
using test::LiveRoad;

TEST(LiveRoad, ARecordingStreamedFrameByFrameEqualsTheWholeFile) {
    LiveRoad road;
    road.attach();
    process_live_turn(road.app);
    EXPECT_EQ(road.controller().state().kind, Kind::waiting_for_checkpoint);
    ASSERT_TRUE(road.stream(amg_stream().frames));
    EXPECT_EQ(road.controller().state().kind, Kind::receiving);
    EXPECT_EQ(road.controller().committed_frames(), amg_stream().frames.size());

    const telemetry::TelemetryFileState whole = amg_file()->state_copy();
    const telemetry::TelemetryFileState live = road.outing->read(road.app).telemetry->state_copy();
    ASSERT_EQ(live.sample_count(), whole.sample_count());
    ASSERT_EQ(live.channels->size(), whole.channels->size());
    for (std::uint64_t i = 0; i < whole.sample_count(); i += 97) {
        EXPECT_EQ(live.time_column()[i], whole.time_column()[i]) << i;
        for (std::size_t c = 0; c < whole.channels->size(); ++c)
            EXPECT_EQ((*live.channels)[c].values.value_as_float(i),
                      (*whole.channels)[c].values.value_as_float(i))
                << "sample " << i << " channel " << c;
    }
    // Without a track the whole outing is one lap, as the whole file is.
    const auto file_laps = telemetry::whole_file_laps(amg_file(), nullptr);
    const auto& laps = road.outing->read(road.app).laps;
    ASSERT_EQ(laps.size(), file_laps.size());
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const telemetry::LapPtr& lap = lap_snapshot(road.app, laps[i]);
        EXPECT_EQ(lap->start, file_laps[i].start);
        EXPECT_EQ(lap->end, file_laps[i].end);
    }
    EXPECT_EQ(road.app.global<LiveLapRoles>().live_outings,
              std::vector<kui::EntityId>{road.outing->id()});
}

// Laps around a circuit with its track chosen: each lap appears as it is completed, and once the
// session has ended, the live laps are the whole file's.
TEST(LiveRoad, LapsAppearAsTheyAreCompletedAndEqualTheWholeFilesLaps) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
    builder.drive(5.0, 60.0)
        .drive(62.0, 62.0)
        .drive(61.0, 61.0)
        .drive(63.0, 63.0)
        .drive(20.0, 60.0);
    const telemetry::FileHandle file = builder.build();
    const telemetry::TrackHandle track =
        telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
    const test::WrittenStream stream = test::write_stream(*file, true);
    LiveRoad road;
    road.sent = &stream;
    install_track_state(road.app);
    track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false, false,
                           road.app);
    road.attach();
    std::size_t most_laps = 0;
    std::vector<std::size_t> seen;
    for (std::size_t i = 0; i < stream.frames.size(); i += 8) {
        const auto end = std::min(stream.frames.size(), i + 8);
        ASSERT_TRUE(road.stream({stream.frames.begin() + static_cast<std::ptrdiff_t>(i),
                                 stream.frames.begin() + static_cast<std::ptrdiff_t>(end)}));
        const std::size_t laps = road.outing->read(road.app).laps.size();
        EXPECT_GE(laps, most_laps) << "laps only grow";
        if (laps != most_laps)
            seen.push_back(laps);
        most_laps = std::max(most_laps, laps);
    }
    EXPECT_GT(seen.size(), 2u) << "the laps came one by one";
    const auto file_laps = telemetry::whole_file_laps(file, track);
    const auto& laps = road.outing->read(road.app).laps;
    ASSERT_EQ(laps.size(), file_laps.size());
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const telemetry::LapPtr& lap = lap_snapshot(road.app, laps[i]);
        EXPECT_NEAR(lap->start, file_laps[i].start, 1e-9) << i;
        EXPECT_NEAR(lap->end, file_laps[i].end, 1e-9) << i;
        EXPECT_EQ(lap->kind, file_laps[i].kind) << i;
        EXPECT_TRUE(laps[i].read(road.app).complete) << i;
    }
    EXPECT_EQ(road.controller().state().kind, Kind::finished);
    EXPECT_TRUE(road.controller().reception_stopped());
}

TEST(LiveRoad, DamagedFramesAreRefusedCountedAndLoseNothingReceived) {
    const auto& frames = amg_stream().frames;
    auto flipped = frames[2];
    flipped[40] ^= 0x10;
    auto trailing = frames[2];
    trailing.push_back(0);
    auto forged = frames[2];
    forged[17] = 0xff;  // a row count the payload does not hold
    const struct {
        const char* name;
        std::vector<std::uint8_t> sent;
    } cases[] = {
        {"bit flip", flipped},
        {"trailing bytes", trailing},
        {"forged row count", forged},
    };
    for (const auto& c : cases) {
        LiveRoad road;
        road.attach();
        ASSERT_TRUE(road.stream({frames[0], frames[1]})) << c.name;
        (void)road.link->admit(c.sent, std::chrono::steady_clock::now());
        road.settle();
        EXPECT_EQ(road.controller().committed_frames(), 2u) << c.name;
        EXPECT_EQ(road.samples(), 64u) << c.name;
        // The pipeline ends the link and asks for a new one.
        EXPECT_TRUE(road.link->token().is_cancelled()) << c.name;
        EXPECT_EQ(road.link->take_reconnect_reason(), invalid_frame_reason) << c.name;
        EXPECT_EQ(road.controller().state().kind, Kind::receiving) << c.name;
    }
}

// A turn whose frames move a connection on forces a health observation at once, so the control
// revision an assistant checks moves with it; frames that only add samples never force one.
TEST(LiveRoad, ATurnThatMovesAConnectionOnForcesAnObservation) {
    const auto& frames = amg_stream().frames;
    const test::WrittenStream ended = test::write_stream(*amg_file(), true);
    const struct {
        const char* name;
        const test::WrittenStream* sent;
        std::vector<std::vector<std::uint8_t>> before;  // streamed first, turns included
        std::vector<std::uint8_t> next;                 // then applied in one turn
        Kind state;
        bool forced;
    } cases[] = {
        {"the first checkpoint", &amg_stream(), {}, frames[0], Kind::receiving, true},
        {"a frame out of place",
         &amg_stream(),
         {frames[0], frames[1]},
         frames[3],
         Kind::waiting_for_checkpoint,
         true},
        {"the stream's end",
         &ended,
         {ended.frames.begin(), ended.frames.end() - 1},
         ended.frames.back(),
         Kind::finished,
         true},
        {"more samples", &amg_stream(), {frames[0], frames[1]}, frames[2], Kind::receiving, false},
    };
    for (const auto& c : cases) {
        LiveRoad road;
        road.sent = c.sent;
        road.attach();
        process_live_turn(road.app);
        if (!c.before.empty()) {
            ASSERT_TRUE(road.stream(c.before)) << c.name;
        }
        ASSERT_TRUE(road.link->admit(c.next, std::chrono::steady_clock::now())) << c.name;
        for (int i = 0; i < 100000 && !road.controller().has_waiting_frames(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        ASSERT_TRUE(road.controller().has_waiting_frames()) << c.name << ": parsed";
        const std::uint64_t revision = live_health_control_revision(road.app);
        process_live_turn(road.app);
        EXPECT_EQ(road.controller().state().kind, c.state) << c.name;
        EXPECT_EQ(live_health_control_revision(road.app), revision + (c.forced ? 1 : 0)) << c.name;
    }
}

// A frame out of its place, whether it overtook the one before or came twice, leaves the outing
// unsure of the frames around it: the link stays up, frames are skipped until the publisher's
// next checkpoint, and that checkpoint resumes reception. What arrived before stays.
TEST(LiveRoad, AFrameOutOfPlaceWaitsForTheNextCheckpointAndKeepsTheLink) {
    const auto& frames = amg_stream().frames;
    const struct {
        const char* name;
        std::vector<std::vector<std::uint8_t>> sent;  // after frames 1 and 2
    } cases[] = {
        {"a pair swapped", {frames[3], frames[2]}},
        {"a frame sent twice", {frames[1]}},
        {"a frame sent twice, then the next", {frames[1], frames[2]}},
    };
    for (const auto& c : cases) {
        LiveRoad road;
        road.attach();
        ASSERT_TRUE(road.stream({frames[0], frames[1]})) << c.name;
        for (const auto& bytes : c.sent)
            (void)road.link->admit(bytes, std::chrono::steady_clock::now());
        road.settle();
        EXPECT_EQ(road.controller().state().kind, Kind::waiting_for_checkpoint)
            << c.name << ": " << road.controller().state().message;
        EXPECT_FALSE(road.link->token().is_cancelled()) << c.name << ": no new link is needed";
        EXPECT_FALSE(road.controller().reception_stopped()) << c.name;
        EXPECT_EQ(road.controller().committed_frames(), 2u) << c.name;
        EXPECT_EQ(road.samples(), 64u) << c.name;

        (void)road.link->admit(*telemetry::encode_frame(telemetry::AklnStateSnapshot{}, 5),
                               std::chrono::steady_clock::now());
        road.settle();
        EXPECT_EQ(road.controller().state().kind, Kind::receiving) << c.name;
        EXPECT_EQ(road.controller().committed_frames(), 3u) << c.name;
        EXPECT_EQ(road.samples(), 64u) << c.name;
    }
}

TEST(LiveRoad, DetachingKeepsWhatWasReceived) {
    LiveRoad road;
    road.attach(true);
    const auto& frames = amg_stream().frames;
    ASSERT_TRUE(road.stream({frames.begin(), frames.begin() + 10}));
    const std::uint64_t received = road.samples();
    ASSERT_GT(received, 0u);
    EXPECT_TRUE(disconnect_live_connection(road.app, road.outing->id()));
    road.test_app.run_until_parked();
    EXPECT_EQ(road.controller().state().kind, Kind::disconnected);
    EXPECT_TRUE(road.controller().reception_stopped());
    EXPECT_TRUE(road.link->token().is_cancelled()) << "the link ends with the detach";
    EXPECT_EQ(road.samples(), received);
    EXPECT_FALSE(road.outing->read(road.app).laps.empty());
    EXPECT_FALSE(road.app.global<LiveCoordinatorEntity>()
                     .entity.read(road.app)
                     .follow.at(road.outing->id())
                     .following);
    EXPECT_FALSE(disconnect_live_connection(road.app, road.outing->id()))
        << "nothing left to detach";
    // The coordinator keeps listing it, disconnected.
    EXPECT_EQ(live_connections(road.app).size(), 1u);
}

// A track whose finish and sectors are the circuit's turned by a quarter lap: the laps it cuts
// start elsewhere.
telemetry::TrackHandle turned_circuit_track() {
    const telemetry::testing::CircuitSpec spec;
    std::vector<telemetry::Point> outline;
    for (int k = 0; k < spec.outline_points; ++k)
        outline.push_back(
            telemetry::testing::circuit_point(spec, 90.0 + 360.0 * k / spec.outline_points));
    outline.push_back(outline.front());
    std::vector<telemetry::Sector> sectors;
    for (double angle : {90.0, 210.0, 330.0})
        sectors.push_back(
            telemetry::Sector{std::nullopt, telemetry::testing::circuit_point(spec, angle)});
    const telemetry::Point finish = telemetry::testing::circuit_point(spec, 90.0);
    return std::make_shared<const telemetry::Track>(finish.lat, finish.lon, std::move(outline),
                                                    std::move(sectors), "Turned Oval");
}

// A live lap keeps its entity while it grows or completes where it started. From the first lap
// no longer valid on (another finish line ends the out lap elsewhere and moves the next lap's
// start) every entity is released and leaves the selection, and each lap gets a new one.
TEST(LiveRoad, ALiveLapWhoseStartMovesIsANewLapAndLeavesTheSelection) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
    builder.drive(5.0, 60.0).drive(62.0, 62.0).drive(61.0, 61.0).drive(63.0, 63.0);
    const telemetry::FileHandle file = builder.build();
    const test::WrittenStream stream = test::write_stream(*file, true);
    LiveRoad road;
    road.sent = &stream;
    install_track_state(road.app);
    const auto set_track = [&](telemetry::TrackHandle track) {
        track_state::set_track(CurrentTrack{.track = std::move(track), .source_path = std::nullopt},
                               false, false, road.app);
    };
    set_track(telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{}));
    road.attach();
    const auto part = [&](std::size_t from_quarter, std::size_t to_quarter) {
        const auto at = [&](std::size_t quarter) {
            return stream.frames.begin() +
                   static_cast<std::ptrdiff_t>(stream.frames.size() * quarter / 4);
        };
        return std::vector<std::vector<std::uint8_t>>(at(from_quarter), at(to_quarter));
    };
    ASSERT_TRUE(road.stream(part(0, 2)));
    const auto laps = road.outing->read(road.app).laps;
    ASSERT_GE(laps.size(), 2u);
    const kui::Entity<RevisionedLap> out_lap = laps[0];
    const kui::Entity<RevisionedLap> first = laps[1];
    const double first_start = lap_snapshot(road.app, first)->start;
    const auto selection = road.app.global<SelectedLapsEntity>().entity;
    road.app.update(selection, [&](SelectedLaps& selected, SelectionContext& cx) {
        select_lap(selected, cx, LapHandle::of_lap(out_lap, *road.outing), 0);
        select_lap(selected, cx, LapHandle::of_lap(first, *road.outing), 0);
    });
    ASSERT_TRUE(selection.read(road.app).contains(first.id()));

    // More of the same laps: the lap grows or completes under its entity.
    ASSERT_TRUE(road.stream(part(2, 3)));
    EXPECT_EQ(road.outing->read(road.app).laps.at(1), first);
    EXPECT_TRUE(selection.read(road.app).contains(first.id()));

    // The laps are found anew in the background; until then the outing shows the laps it had,
    // and says they are the old track's.
    const telemetry::TrackHandle old_track = road.controller().track();
    const telemetry::TrackHandle turned = turned_circuit_track();
    set_track(turned);
    ASSERT_TRUE(road.stream(part(3, 4)));
    EXPECT_EQ(road.outing->read(road.app).laps.at(1), first);
    EXPECT_EQ(road.controller().track(), old_track);
    EXPECT_EQ(road.controller().next_track(), turned);
    // The found laps wait for the coordinator's next turn, which their arrival wakes.
    road.test_app.run_until_parked();
    EXPECT_EQ(road.controller().track(), turned);
    EXPECT_EQ(road.outing->read(road.app).laps.at(1), first);
    road.test_app.advance_clock(live_wake_delay);
    const auto recut = road.outing->read(road.app).laps;
    ASSERT_GE(recut.size(), 2u);
    EXPECT_NE(lap_snapshot(road.app, recut[1])->start, first_start);
    EXPECT_NE(recut[1], first) << "the re-cut lap is another lap";
    EXPECT_FALSE(selection.read(road.app).contains(first.id()));
    EXPECT_EQ(lap_snapshot(road.app, recut[0])->start, lap_snapshot(road.app, out_lap)->start);
    EXPECT_NE(recut[0], out_lap) << "the out lap ends elsewhere: it is released too";
    EXPECT_FALSE(selection.read(road.app).contains(out_lap.id()));
    for (const kui::Entity<RevisionedLap>& lap : recut)
        EXPECT_EQ(lap.read(road.app).revision, 0u) << "a new entity for each lap";
}

// Two track changes in a row: the first change's job is cancelled and, even when it has timed
// its samples, only the newest job is installed.
TEST(LiveRoad, OnlyTheNewestTrackChangeIsInstalled) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
    builder.drive(5.0, 60.0).drive(62.0, 62.0).drive(61.0, 61.0).drive(63.0, 63.0);
    const test::WrittenStream stream = test::write_stream(*builder.build(), true);
    LiveRoad road;
    road.sent = &stream;
    install_track_state(road.app);
    const auto circuit = telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
    track_state::set_track(CurrentTrack{.track = circuit, .source_path = std::nullopt}, false,
                           false, road.app);
    road.attach();
    ASSERT_TRUE(road.stream(stream.frames));
    const auto laps = road.outing->read(road.app).laps;
    ASSERT_GE(laps.size(), 3u);
    const double start = lap_snapshot(road.app, laps[1])->start;

    std::optional<LiveCatchUpJob> turned;
    std::optional<LiveCatchUpJob> same;
    road.app.update(*road.outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        turned = state.live->controller.begin_track_change(turned_circuit_track());
        same = state.live->controller.begin_track_change(circuit);
    });
    ASSERT_TRUE(turned && same);
    EXPECT_TRUE(turned->track_token.is_cancelled());
    EXPECT_FALSE(turned->process_live_chunks()) << "a cancelled job stops before its first step";
    ASSERT_TRUE(same->process_live_chunks());
    road.app.update(*road.outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        EXPECT_FALSE(state.live->controller.holds_catch_up(*turned));
        EXPECT_FALSE(state.live->controller.apply_track_change(std::move(*turned)));
        EXPECT_TRUE(state.live->controller.apply_track_change(std::move(*same)));
        EXPECT_FALSE(state.live->controller.track_change_pending());
    });
    ASSERT_TRUE(end_live_turn(road.app, *road.outing));
    const auto found = road.outing->read(road.app).laps;
    ASSERT_EQ(found.size(), laps.size());
    EXPECT_EQ(lap_snapshot(road.app, found[1])->start, start);
    EXPECT_EQ(found[1], laps[1]) << "a lap found again as it was keeps its entity";
}

// While its laps are found anew against another track, a connection cannot be disconnected: the
// found laps would have no connection to be published with. Closing the outing gives the change
// up and ends the link at once.
TEST(LiveRoad, ATrackChangeUnderWayHoldsTheLinkUntilItsLapsArePublished) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
    builder.drive(5.0, 60.0).drive(62.0, 62.0).drive(61.0, 61.0);
    const test::WrittenStream stream = test::write_stream(*builder.build());
    for (const bool close : {false, true}) {
        LiveRoad road;
        road.sent = &stream;
        install_track_state(road.app);
        const auto set_track = [&](telemetry::TrackHandle track) {
            track_state::set_track(
                CurrentTrack{.track = std::move(track), .source_path = std::nullopt}, false, false,
                road.app);
        };
        set_track(telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{}));
        road.attach();
        const auto half =
            stream.frames.begin() + static_cast<std::ptrdiff_t>(stream.frames.size() / 2);
        ASSERT_TRUE(road.stream({stream.frames.begin(), half}));
        const telemetry::TrackHandle shown = road.controller().track();
        set_track(turned_circuit_track());
        ASSERT_TRUE(road.stream({half, stream.frames.end()}));
        ASSERT_TRUE(road.controller().track_change_pending()) << close;
        if (close) {
            // As the files panel closes it.
            close_live_outing(road.app, *road.outing);
            road.app.update(*road.outing, [](LoadedOuting& state, kui::Context<LoadedOuting>&) {
                state.closing = true;
            });
            EXPECT_EQ(road.controller().state().kind, Kind::disconnected);
            road.test_app.run_until_parked();
            road.test_app.advance_clock(live_wake_delay);
            EXPECT_TRUE(road.link->token().is_cancelled());
            // The given-up change's laps never arrive.
            EXPECT_EQ(road.controller().track(), shown);
            EXPECT_FALSE(road.controller().publication_pending());
            continue;
        }
        EXPECT_FALSE(disconnect_live_connection(road.app, road.outing->id()));
        EXPECT_EQ(road.controller().state().kind, Kind::receiving);
        EXPECT_FALSE(road.link->token().is_cancelled());
        road.test_app.run_until_parked();
        road.test_app.advance_clock(live_wake_delay);
        ASSERT_FALSE(road.controller().publication_pending());
        EXPECT_TRUE(disconnect_live_connection(road.app, road.outing->id()));
        road.test_app.run_until_parked();
        EXPECT_EQ(road.controller().state().kind, Kind::disconnected);
        EXPECT_TRUE(road.link->token().is_cancelled());
    }
}

TEST(LiveRoad, FollowingPutsTheNewestLiveLapIntoTheSelection) {
    LiveRoad road;
    road.attach(true);
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
    const auto newest = newest_live_lap(road.app, *road.outing);
    ASSERT_TRUE(newest);
    const SelectedLaps& selection = road.app.global<SelectedLapsEntity>().entity.read(road.app);
    EXPECT_TRUE(selection.contains(newest->id()));
    const LiveOutingLink* link = live_link(road.app, *road.outing);
    ASSERT_TRUE(link->follow_target);
    EXPECT_EQ(link->follow_target->lap, newest->id());
    EXPECT_TRUE(link->follow_target->owned);
    EXPECT_TRUE(link->following);
}

// The user selected the newest lap before following reached it, then deselected it: following
// adds it back as its own, so the next lap takes its place instead of joining beside it.
TEST(LiveRoad, ALapFollowingAddsBackIsReplacedByTheNextLap) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
    builder.drive(5.0, 60.0).drive(62.0, 62.0).drive(61.0, 61.0);
    const test::WrittenStream stream = test::write_stream(*builder.build());
    LiveRoad road;
    road.sent = &stream;
    install_track_state(road.app);
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track(
                                            telemetry::testing::CircuitSpec{}),
                                        .source_path = std::nullopt},
                           false, false, road.app);
    road.attach();
    const auto& selection = road.app.global<SelectedLapsEntity>().entity;
    std::size_t sent = 0;
    // Streams until the outing's newest lap is another than `lap`.
    const auto stream_past = [&](std::optional<kui::EntityId> lap) {
        auto newest = newest_live_lap(road.app, *road.outing);
        while (sent < stream.frames.size()) {
            const std::size_t end = std::min(stream.frames.size(), sent + 8);
            EXPECT_TRUE(road.stream({stream.frames.begin() + static_cast<std::ptrdiff_t>(sent),
                                     stream.frames.begin() + static_cast<std::ptrdiff_t>(end)}));
            sent = end;
            newest = newest_live_lap(road.app, *road.outing);
            if (newest && newest->id() != lap)
                return newest;
        }
        return decltype(newest){};
    };
    const auto found = stream_past(std::nullopt);
    ASSERT_TRUE(found);
    const auto first = *found;
    road.app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
        select_lap(laps, cx, LapHandle::of_lap(first, *road.outing), 0);
    });
    set_live_following(road.app, road.outing->id(), true);
    ASSERT_TRUE(live_link(road.app, *road.outing)->follow_target);
    EXPECT_FALSE(live_link(road.app, *road.outing)->follow_target->owned) << "the user selected it";
    road.app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
        deselect_lap(laps, cx, first.id(), 0);
    });
    EXPECT_TRUE(selection.read(road.app).contains(first.id())) << "following adds it back";
    EXPECT_TRUE(live_link(road.app, *road.outing)->follow_target->owned);

    const auto next = stream_past(first.id());
    ASSERT_TRUE(next);
    EXPECT_TRUE(selection.read(road.app).contains(next->id()));
    EXPECT_FALSE(selection.read(road.app).contains(first.id()));
}

// The running lap's first sector is the fastest yet: the outing's optimal lap and the panel's
// best sector take it while the lap is still driven, and its sector in progress and its lap time
// stay out.
TEST(LiveRoad, TheRunningLapsFinishedSectorsJoinTheOptimalLapAndTheBests) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
    // A lap of 60 s (20 s a sector), then two sectors' way at 45 s a lap (15 s a sector).
    builder.drive(5.0, 60.0).drive(60.0, 60.0).drive(25.0, 45.0);
    const test::WrittenStream stream = test::write_stream(*builder.build());
    LiveRoad road;
    road.sent = &stream;
    install_track_state(road.app);
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track(
                                            telemetry::testing::CircuitSpec{}),
                                        .source_path = std::nullopt},
                           false, false, road.app);
    const auto panel = create_files_panel(road.app);
    road.attach();
    road.app.update(panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
        add_outing(p, cx, *road.outing);
    });
    ASSERT_TRUE(road.stream(stream.frames));
    for (int frame = 0; frame < 8; ++frame) {
        road.test_app.advance_clock(std::chrono::milliseconds(16));
        road.test_app.run_until_parked();
    }
    const auto& laps = road.outing->read(road.app).laps;
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_FALSE(laps.back().read(road.app).complete) << "the last lap is still driven";

    const auto& optimal = road.outing->read(road.app).optimal;
    ASSERT_TRUE(optimal && optimal->read(road.app).lap && *optimal->read(road.app).lap);
    EXPECT_NEAR((*optimal->read(road.app).lap)->duration(), 15.0 + 20.0 + 20.0, 0.3);
    const FilesPanel& state = panel.read(road.app);
    ASSERT_EQ(state.best_sector_times.size(), 3u);
    ASSERT_TRUE(state.best_sector_times[0] && state.best_sector_times[1]);
    EXPECT_NEAR(*state.best_sector_times[0], 15.0, 0.2);
    EXPECT_NEAR(*state.best_sector_times[1], 20.0, 0.2) << "the sector in progress is no time";
    ASSERT_TRUE(state.best_lap_time);
    EXPECT_NEAR(*state.best_lap_time, 60.0, 0.2);
    const auto& global = panel.read(road.app).global_optimal_lap.read(road.app).lap;
    ASSERT_TRUE(global && *global);
    EXPECT_NEAR((*global)->duration(), 55.0, 0.3);
}

// The cursor follows the newest live lap on its axis (with the lap's comparison offset) while
// following owns it; a move the user makes ends that, and enabling following again resumes it.
TEST(LiveRoad, TheCursorFollowsTheNewestLiveLapUntilTheUserMovesIt) {
    LiveRoad road;
    install_cursor(road.app);
    const auto& cursor = road.app.global<CursorEntity>().entity;
    road.app.update(cursor, [](CursorState& state, CursorContext& cx) {
        set_axis(state, cx, CursorAxis::time);
    });
    road.attach(true);
    const auto& frames = amg_stream().frames;
    // The recording in four parts, as they arrive.
    ASSERT_GE(frames.size(), 8u);
    const auto part = [&](std::size_t n) {
        return frames.begin() + static_cast<std::ptrdiff_t>(frames.size() * n / 4);
    };
    ASSERT_TRUE(road.stream({frames.begin(), part(1)}));
    const auto newest = newest_live_lap(road.app, *road.outing);
    ASSERT_TRUE(newest);
    road.app.update(road.app.global<SelectedLapsEntity>().entity,
                    [&](SelectedLaps& laps, SelectionContext& cx) {
                        set_presentation(laps, cx, newest->id(), 0, 5.0, 0.0);
                    });
    ASSERT_TRUE(road.stream({part(1), part(2)}));
    // The last whole sample of the live lap, in lap time, shifted by the lap's offset.
    const auto followed = [&] {
        const telemetry::LapPtr& lap = lap_snapshot(road.app, *newest);
        return *lap->time_at(std::floor(lap->end) - lap->start) + 5.0;
    };
    EXPECT_TRUE(cursor.read(road.app).following_live);
    const double first = cursor.read(road.app).value;
    EXPECT_DOUBLE_EQ(first, followed());
    EXPECT_GT(first, 5.0);

    ASSERT_TRUE(road.stream({part(2), part(3)}));
    EXPECT_GT(cursor.read(road.app).value, first) << "the cursor moves on with the lap";
    EXPECT_DOUBLE_EQ(cursor.read(road.app).value, followed());

    const double chosen = lap_snapshot(road.app, *newest)->duration() / 2;
    road.app.update(
        cursor, [&](CursorState& state, CursorContext& cx) { set_value(state, cx, chosen, 0); });
    road.test_app.run_until_parked();
    ASSERT_TRUE(road.stream({part(3), frames.end()}));
    EXPECT_FALSE(cursor.read(road.app).following_live);
    EXPECT_DOUBLE_EQ(cursor.read(road.app).value, chosen) << "the user's position stays";

    EXPECT_TRUE(set_live_following(road.app, road.outing->id(), false));
    EXPECT_TRUE(set_live_following(road.app, road.outing->id(), true));
    EXPECT_TRUE(cursor.read(road.app).following_live);
    EXPECT_DOUBLE_EQ(cursor.read(road.app).value, followed());
}

TEST(LiveRoad, WithoutFollowingTheCursorStaysWhereItIs) {
    LiveRoad road;
    install_cursor(road.app);
    const auto& cursor = road.app.global<CursorEntity>().entity;
    road.app.update(cursor, [](CursorState& state, CursorContext& cx) {
        set_axis(state, cx, CursorAxis::time);
    });
    road.attach(false);
    const auto& frames = amg_stream().frames;
    ASSERT_TRUE(road.stream({frames.begin(), frames.begin() + frames.size() / 2}));
    EXPECT_FALSE(cursor.read(road.app).following_live);
    EXPECT_EQ(cursor.read(road.app).value, 0.0);
}

TEST(LiveRoad, TheRegistryRefusesASecondAttachmentOfTheSameSession) {
    LiveRoad road;
    road.attach();
    application::LiveDevice device;
    device.logical_session_id = uuid_text(amg_stream().header.logical_session_id);
    EXPECT_EQ(begin_live_attach(road.context, device, "org", nullptr, 1).error(),
              session_added_message);
    EXPECT_TRUE(is_live_session_added(road.context, device.logical_session_id));
    EXPECT_EQ(begin_live_attach(road.context, device, "org", nullptr, 2).error(),
              account_changed_message);
    // The attach task's end gives the session back.
    road.tasks.clear();
    EXPECT_FALSE(is_live_session_added(road.context, device.logical_session_id));
}

TEST(LiveRoad, GatedAttachmentsAreBoundedToSixteenTheBrowsersAreNot) {
    LiveRoad road;
    application::LiveDevice device;
    std::vector<application::Activation> owners;
    for (int i = 0; i < 16; ++i) {
        device.logical_session_id = "session-" + std::to_string(i);
        auto gated = begin_gated_live_attach(road.context, device, "org", nullptr, 1);
        ASSERT_TRUE(gated) << i;
        owners.push_back(std::move(gated->gate));
    }
    EXPECT_TRUE(road.tasks.back()->gate->watcher.tick()) << "held back until its owner says";
    device.logical_session_id = "session-16";
    EXPECT_EQ(begin_gated_live_attach(road.context, device, "org", nullptr, 1).error(),
              capacity_full_message);
    ASSERT_TRUE(begin_live_attach(road.context, device, "org", nullptr, 1));
    EXPECT_EQ(road.context.registry->entries().size(), 17u);
    // Only the first word of the owner counts: released, then cancelled, it stays released.
    {
        LiveGateHolder first(std::move(owners[0]));
        first.release();
        first.cancel();
        EXPECT_TRUE(first.released());
    }
    EXPECT_FALSE(road.tasks[0]->gate->watcher.tick());
    EXPECT_FALSE(road.tasks[0]->gate->waiter.answer());
    // An owner dropped unreleased gives the attachment up.
    { LiveGateHolder second(std::move(owners[1])); }
    EXPECT_FALSE(road.tasks[1]->gate->watcher.tick());
    EXPECT_TRUE(road.tasks[1]->gate->waiter.answer());
    // While someone holds the registry, every session reads as added.
    auto held = road.context.registry->lock();
    EXPECT_TRUE(is_live_session_added(road.context, "unknown"));
    EXPECT_EQ(begin_live_attach(road.context, device, "org", nullptr, 1).error(),
              registry_busy_message);
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
