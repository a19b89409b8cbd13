/*
 * Checks which playback changes are accepted and when the published playback state may be read.
 * Changes go through configure, which stages a request against a hand-written state document,
 * while reads compare that document's revision with a latest-revision counter shared with the
 * feature. The state is at revision 3, and both the expected revision and the counter are set
 * around that number.
 */
#include "kelvanor-application/features/playback_feature.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

// Only the two flags that decide refusals are parameters: bounded says whether the selection is
// small enough to change, live whether live following is registered.
Json state(bool bounded = true, bool live = false) {
    return Json{{"revision", 3},          {"context_revision", 1},
                {"playing", false},       {"speed", 1.0},
                {"volume", 0.5},          {"muted", true},
                {"has_active_lap", true}, {"selected_count", 1},
                {"clip_count", 0},        {"live_registered", live},
                {"bounded", bounded}};
}

ChangeOutcome configure(const Json& published, Json arguments) {
    // Filled in here so that a case lists only its controls. The "no control" case therefore still
    // sends a valid revision and is refused for the missing control alone.
    arguments["expected_revision"] = 3;
    return PlaybackFeature().mutate_publication(published,
                                                {"playback", "configure", std::move(arguments)});
}

TEST(PlaybackFeatureTest, ChangesAreCheckedInTheirOrder) {
    struct Case {
        const char* name;
        Json published;
        Json arguments;
        const char* message;  // empty when accepted
    };
    // Both speed limits are inclusive: 0.25 and 4.0 pass, 0.24 does not. While following live,
    // "playing" is refused only when it is true, so pausing stays possible.
    const std::vector<Case> cases = {
        {"slowest speed", state(), {{"speed", 0.25}}, ""},
        {"fastest speed", state(), {{"speed", 4.0}}, ""},
        {"too slow", state(), {{"speed", 0.24}}, "Playback speed must be between 0.25 and 4."},
        {"too loud", state(), {{"volume", 1.01}}, "Volume must be between 0 and 1."},
        {"no control", state(), Json::object(), "Choose at least one playback control."},
        {"beyond bounds",
         state(false),
         {{"volume", 0.2}},
         "Playback changes currently support up to 16 selected laps and 16 clips."},
        {"pausing while following live", state(true, true), {{"playing", false}}, ""},
        {"starting while following live",
         state(true, true),
         {{"playing", true}},
         "Select a completed lap for playback. Live following uses separate controls."},
    };
    for (const auto& c : cases) {
        auto staged = configure(c.published, c.arguments);
        EXPECT_EQ(staged.has_value(), std::string(c.message).empty()) << c.name;
        if (!staged) {
            EXPECT_EQ(staged.error().message, c.message) << c.name;
            if (std::string(c.name) == "starting while following live") {
                EXPECT_EQ(staged.error().code, ErrorCode::unavailable)
                    << "nothing is wrong with the arguments: there is nothing to play";
            }
        } else {
            EXPECT_EQ(staged->summary["recovery_bytes"], 0)
                << "playback changes are not history entries";
        }
    }
    // The document moves to revision 4 while configure still sends 3, so a control that is valid
    // in itself ends in a conflict.
    Json stale = state();
    stale["revision"] = 4;
    EXPECT_EQ(configure(stale, {{"speed", 1.0}}).error().code, ErrorCode::conflict);
    EXPECT_EQ(PlaybackFeature()
                  .mutate_publication(state(), {"playback", "inspect", Json::object()})
                  .error()
                  .message,
              "Unknown playback operation.");
}

TEST(PlaybackFeatureTest, InspectAnswersThePublishedStateOnlyWhenItIsTheLatest) {
    // The feature holds the same counter as the test, so a later raise_to is seen by the feature
    // that already exists.
    auto latest = std::make_shared<LatestRevision>();
    const PlaybackFeature feature(latest);
    // The document has no revision yet, which counts as not published: the caller is told to retry
    // after 250 ms.
    auto pending =
        feature.read_published("inspect", Json{{"playing", false}}, nullptr, Json::object());
    ASSERT_FALSE(pending.has_value());
    EXPECT_EQ(pending.error().message, "Playback publication is pending.");
    EXPECT_EQ(pending.error().retry_after_ms, 250u);
    // A negative revision is not taken as a published one either.
    auto signed_revision = state();
    signed_revision["revision"] = -1;
    EXPECT_FALSE(feature.read_published("inspect", signed_revision, nullptr, Json::object()));

    // Counter and document are now both at 3, so the read is answered. The whole document comes
    // back under "state", with the revision figures beside it.
    latest->raise_to(3);
    auto current = feature.read_published("inspect", state(), nullptr, Json::object());
    ASSERT_TRUE(current.has_value()) << current.error().message;
    EXPECT_EQ((*current)["revision"], 3);
    EXPECT_EQ((*current)["latest_revision"], 3);
    EXPECT_EQ((*current)["is_latest"], true);
    EXPECT_EQ((*current)["state"], state());

    // The counter at 4 is ahead of the document at 3: a plain read is refused as busy, and
    // allow_older returns the same document marked as not the latest.
    latest->raise_to(4);
    auto newer = feature.read_published("inspect", state(), nullptr, Json::object());
    ASSERT_FALSE(newer.has_value());
    EXPECT_EQ(newer.error().code, ErrorCode::busy);
    EXPECT_EQ(newer.error().message, "Newer playback controls are awaiting publication.");
    auto older = feature.read_published("inspect", state(), nullptr, Json{{"allow_older", true}});
    ASSERT_TRUE(older.has_value());
    EXPECT_EQ((*older)["latest_revision"], 4);
    EXPECT_EQ((*older)["is_latest"], false);
    EXPECT_FALSE(feature.read_published("inspect", state(), nullptr, Json{{"allow", true}}));
}

}  // namespace
}  // namespace kelvanor::application
