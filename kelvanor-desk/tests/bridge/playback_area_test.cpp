#include "kelvanor-desk/bridge/playback_area.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/playback_feature.hpp"
#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/video_panel_state.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using application::Json;
using testing::DeskBridgeWindow;

const PlaybackControls& controls(DeskBridgeWindow& w) {
    return w.app.global<PlaybackControlsEntity>().entity.read(w.app);
}

// The video panel's lap and clip counts are published with the controls: five laps without
// clips are bounded, past 16 clips playback changes are no longer, and the same counts again
// publish nothing new.
TEST(PlaybackArea, PublishesTheVideoPanelsClipCount) {
    DeskBridgeWindow w;
    const Json before = w.document("playback");
    EXPECT_EQ(before["clip_count"], 0);
    set_playback_membership_counts(w.app, 5, 0);
    const Json laps = w.document("playback");
    EXPECT_EQ(laps["selected_count"], 5);
    EXPECT_EQ(laps["bounded"], true);
    set_playback_membership_counts(w.app, 5, 17);
    const Json many = w.document("playback");
    EXPECT_EQ(many["clip_count"], 17);
    EXPECT_EQ(many["bounded"], false);
    EXPECT_NE(many["revision"], before["revision"]);
    set_playback_membership_counts(w.app, 5, 17);
    EXPECT_EQ(w.document("playback")["revision"], many["revision"]);
}

// Adding or removing a live connection is a new playback context, published even while the
// controls and the video panel stay as they are.
TEST(PlaybackArea, EveryLiveConnectionChangePublishesANewContext) {
    DeskBridgeWindow w;
    const Json before = w.document("playback");
    const auto outing = live_telemetry::create_live_outing(
        w.app, "live", std::make_shared<live_telemetry::LiveEvents>(4), live::CancellationToken{},
        nullptr);
    live_telemetry::add_live_connection(w.app, outing, false);
    w.settle();
    const Json added = w.document("playback");
    EXPECT_EQ(added["context_revision"], before["context_revision"].get<std::uint64_t>() + 1);
    EXPECT_GT(added["revision"], before["revision"]);
    EXPECT_EQ(added["playing"], before["playing"]);

    w.app.update(outing,
                 [](LoadedOuting& state, kui::Context<LoadedOuting>&) { state.closing = true; });
    live_telemetry::process_live_turn(w.app);
    w.settle();
    const Json removed = w.document("playback");
    EXPECT_EQ(removed["context_revision"], added["context_revision"].get<std::uint64_t>() + 1);
    EXPECT_GT(removed["revision"], added["revision"]);
    w.settle();
    EXPECT_EQ(w.document("playback")["revision"], removed["revision"]) << "nothing more moved";
}

// Live following holds playback while the coordinator lists a connection whose outing is still
// loaded, attached or not (a disconnected connection stays listed): playing is refused then, and
// allowed again once the outing is closed.
TEST(PlaybackArea, ALiveConnectionStillListedIsRegisteredWhetherOrNotItIsAttached) {
    DeskBridgeWindow w;
    application::PlaybackFeature feature;
    const auto done = testing::make_outing(w.app, "Done", {11});
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     select_lap(laps, cx, done.handle(0), ChangeOrigin{0});
                     highlight_lap(laps, cx, done.handle(0).id());
                 });
    w.settle();
    EXPECT_EQ(w.document("playback")["live_registered"], false);
    EXPECT_EQ(w.document("playback")["has_active_lap"], true);

    const auto outing = live_telemetry::create_live_outing(
        w.app, "live", std::make_shared<live_telemetry::LiveEvents>(4), live::CancellationToken{},
        nullptr);
    live_telemetry::add_live_connection(w.app, outing, false);
    live_telemetry::process_live_turn(w.app);
    w.settle();
    ASSERT_EQ(live_telemetry::live_connections(w.app).size(), 1U);
    EXPECT_EQ(w.document("playback")["live_registered"], true)
        << "a listed connection without a link";
    const auto refused = w.run(feature, "configure", {{"playing", true}});
    EXPECT_EQ(refused.message(),
              "Select a completed lap for playback. Live following uses separate controls.");
    EXPECT_FALSE(controls(w).playing);

    w.app.update(outing,
                 [](LoadedOuting& state, kui::Context<LoadedOuting>&) { state.closing = true; });
    live_telemetry::process_live_turn(w.app);
    w.settle();
    EXPECT_EQ(w.document("playback")["live_registered"], false) << "the outing was closed";
    EXPECT_TRUE(w.run(feature, "configure", {{"playing", true}}).ok());
    EXPECT_TRUE(controls(w).playing);
}

// The published active lap is the highlighted one: with a completed lap selected first and one
// still being recorded highlighted, there is no lap to play until the completed one is
// highlighted again.
TEST(PlaybackArea, TheActiveLapIsTheHighlightedOne) {
    DeskBridgeWindow w;
    const auto done = testing::make_outing(w.app, "Done", {11});
    const auto running = testing::make_outing(w.app, "Running", {11}, false);
    auto change = [&](auto step) {
        w.app.update(w.app.global<SelectedLapsEntity>().entity, step);
        w.settle();
    };
    change([&](SelectedLaps& laps, SelectionContext& cx) {
        select_lap(laps, cx, done.handle(0), ChangeOrigin{0});
        select_lap(laps, cx, running.handle(0), ChangeOrigin{0});
        highlight_lap(laps, cx, running.handle(0).id());
    });
    EXPECT_EQ(w.document("playback")["has_active_lap"], false);
    change([&](SelectedLaps& laps, SelectionContext& cx) {
        highlight_lap(laps, cx, done.handle(0).id());
    });
    EXPECT_EQ(w.document("playback")["has_active_lap"], true);
}

// The playback commands set the window's controls; what they refuse leaves them alone; the
// area's revision moves with the controls only.
TEST(PlaybackCommit, ConfigureSetsTheControlsAndRefusalsLeaveThem) {
    DeskBridgeWindow w;
    application::PlaybackFeature feature;
    const Json before = w.document("playback");
    EXPECT_EQ(before["playing"], false);
    EXPECT_EQ(before["has_active_lap"], false);
    EXPECT_EQ(before["bounded"], true);
    EXPECT_EQ(w.document("playback")["revision"], before["revision"]);

    w.app.update(w.app.global<PlaybackControlsEntity>().entity,
                 [](PlaybackControls& c, auto&) { c.muted = true; });
    struct Case {
        const char* name;
        Json arguments;
        std::string refusal;
        PlaybackControls after;
    };
    const std::vector<Case> cases = {
        {"volume unmutes", {{"volume", 0.5}}, "", {.volume = 0.5F, .muted = false}},
        {"speed", {{"speed", 2.0}}, "", {.speed = 2.0F, .volume = 0.5F}},
        {"mute kept with volume",
         {{"volume", 0.25}, {"muted", true}},
         "",
         {.speed = 2.0F, .volume = 0.25F, .muted = true}},
        {"no lap to play",
         {{"playing", true}},
         "Select a completed lap for playback. Live following uses separate controls.",
         {.speed = 2.0F, .volume = 0.25F, .muted = true}},
        {"too fast",
         {{"speed", 4.5}},
         "Playback speed must be between 0.25 and 4.",
         {.speed = 2.0F, .volume = 0.25F, .muted = true}},
        {"stale",
         {{"speed", 1.0}, {"expected_revision", 0}},
         "The object changed; inspect it before retrying.",
         {.speed = 2.0F, .volume = 0.25F, .muted = true}},
    };
    for (const Case& c : cases) {
        const std::uint64_t revision = w.document("playback")["revision"];
        const auto done = w.run(feature, "configure", c.arguments);
        EXPECT_EQ(done.ok() ? std::string() : done.message(), c.refusal) << c.name;
        EXPECT_EQ(controls(w), c.after) << c.name;
        if (done.ok()) {
            EXPECT_GT(done.result->revision, revision) << c.name;
            EXPECT_EQ(done.result->revision, w.document("playback")["revision"]) << c.name;
        }
    }
}

// The assistant's start is an interaction of its own, which the live link hears; its pause and a
// start while playing are none. The volume and mute it sets are kept for the next run, saved a
// second later as the panel's own are.
TEST(PlaybackCommit, AnAssistantStartIsAnInteractionAndTheAudioItSetsIsKept) {
    DeskBridgeWindow w;
    application::PlaybackFeature feature;
    const auto done = testing::make_outing(w.app, "Done", {11});
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     select_lap(laps, cx, done.handle(0), ChangeOrigin{0});
                     highlight_lap(laps, cx, done.handle(0).id());
                 });
    w.settle();
    std::vector<InteractionChange> heard;
    auto subscription = w.app.subscribe<InteractionChange>(
        w.app.global<InteractionChangesEntity>().entity,
        [&](const auto&, const InteractionChange& change, kui::App&) { heard.push_back(change); });
    struct Case {
        const char* name;
        Json arguments;
        std::vector<InteractionChange> heard;
    };
    const InteractionChange assistant{.origin = 1, .outing = std::nullopt};
    const std::vector<Case> cases = {
        {"start", {{"playing", true}}, {assistant}},
        {"speed while playing", {{"playing", true}, {"speed", 2.0}}, {assistant}},
        {"pause", {{"playing", false}}, {assistant}},
        {"start again", {{"playing", true}, {"volume", 0.5}}, {assistant, assistant}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.run(feature, "configure", c.arguments).message(), "committed") << c.name;
        EXPECT_EQ(heard, c.heard) << c.name;
    }

    const auto audio = audio_state(w.app);
    ASSERT_TRUE(audio);
    EXPECT_EQ(w.app.read(*audio), (AudioState{.muted = false, .volume = 0.5F}));
    ASSERT_TRUE(w.run(feature, "configure", {{"volume", 0.25}, {"muted", true}}).ok());
    EXPECT_EQ(w.app.read(*audio), (AudioState{.muted = true, .volume = 0.25F}));
    w.test_app.advance_clock(2s);
    ASSERT_TRUE(w.writer.flush_with_deadline(10s));
    std::ifstream saved(w.folder.path() / "audio_state.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}),
              R"({"muted":true,"volume":0.25})");
}

// A change prepared before the user moved the controls is refused and leaves theirs.
TEST(PlaybackCommit, AChangePreparedBeforeTheUserMovedTheControlsIsRefused) {
    DeskBridgeWindow w;
    application::PlaybackFeature feature;
    const Json playback = w.document("playback");
    auto staged = feature.prepare_commit(
        w.published(),
        {.feature = "playback",
         .operation = "configure",
         .arguments = {{"expected_revision", playback["revision"]}, {"speed", 2.0}}});
    ASSERT_TRUE(staged) << staged.error().message;
    ASSERT_TRUE(set_playback_controls(w.app, {.volume = 0.5F}));
    const auto refused = w.commit({.feature = "playback",
                                   .operation = "configure",
                                   .expected_revision = playback["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Playback controls or the selected data changed during preparation.");
    EXPECT_EQ(controls(w), (PlaybackControls{.volume = 0.5F}));
}

// A commit needs the playback change its preparation made: none at all, or the prepared value
// of another feature, is refused and leaves the controls as they were.
TEST(PlaybackCommit, ACommitWithoutItsPlaybackPreparationIsRefused) {
    DeskBridgeWindow w;
    ASSERT_TRUE(set_playback_controls(w.app, {.volume = 0.5F}));
    const std::uint64_t revision = w.document("playback")["revision"].get<std::uint64_t>();
    const std::optional<application::StagedChange> cases[] = {
        std::nullopt,
        application::StagedChange{.summary = Json::object(),
                                  .attached = application::Payload::of(
                                      std::make_shared<const std::string>("a cursor seek"))}};
    for (const auto& prepared : cases) {
        const auto refused = w.commit({.feature = "playback",
                                       .operation = "configure",
                                       .expected_revision = revision,
                                       .prepared = prepared});
        ASSERT_FALSE(refused) << prepared.has_value();
        EXPECT_EQ(refused.error().code, application::ErrorCode::invalid_arguments);
        EXPECT_EQ(refused.error().message, "Missing playback preparation.");
        EXPECT_EQ(controls(w), (PlaybackControls{.volume = 0.5F}));
    }
}

}  // namespace
}  // namespace kelvanor::desk
