/*
 * Maps the state of a live connection, and whether it is followed, to the words and icon the files
 * panel shows. Both tests are tables of inputs and complete expected results, run through
 * live_status_text and live_follow_button without a window or a connection.
 */
#include "files_panel/live_status_text.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using State = live_telemetry::LiveConnectionState;
using Kind = State::Kind;

TEST(LiveStatusText, EachConnectionStateHasItsLabelAndAFailureItsMessageAsTooltip) {
    struct Case {
        State state;
        LiveStatusText expected;
    };
    // An error shares its label with a plain disconnect, so the tooltip alone tells them apart. An
    // error with an empty message falls back to the label, so the tooltip is not blank.
    const Case cases[] = {
        {State::of(Kind::connecting), {"Connecting", "Connecting"}},
        {State::of(Kind::waiting_for_checkpoint),
         {"Waiting for telemetry", "Waiting for telemetry"}},
        {State::of(Kind::receiving), {"Live", "Live"}},
        {State::of(Kind::reconnecting), {"Reconnecting", "Reconnecting"}},
        {State::of(Kind::disconnected), {"Disconnected", "Disconnected"}},
        {State::of(Kind::finished), {"Finished", "Finished"}},
        {State::error("The device started a new session."),
         {"Disconnected", "The device started a new session."}},
        {State::error(""), {"Disconnected", "Disconnected"}},
    };
    for (const Case& c : cases) {
        const LiveStatusText text = live_status_text(c.state);
        EXPECT_EQ(text.label, c.expected.label) << c.state.name();
        EXPECT_EQ(text.tooltip, c.expected.tooltip) << c.state.name();
    }
}

TEST(LiveStatusText, TheFollowButtonSaysWhatAPressDoesAndRestsOnceTheSessionEnds) {
    struct Case {
        bool following;
        bool drives_cursor;
        bool outing_enabled;
        State state;
        LiveFollowButton expected;
    };
    const char* play = "icons/figma-play.svg";
    const char* pause = "icons/figma-pause.svg";
    // The last two expected members are whether the button can be pressed and whether it is marked
    // as driving the cursor. The mark needs both following and drives_cursor: the third row has
    // drives_cursor alone and is unmarked. A disabled outing, a finished session and an error each
    // make the button unavailable, while reconnecting does not.
    const Case cases[] = {
        {true,
         true,
         true,
         State::of(Kind::receiving),
         {pause, "Pause live following (driving cursor)", true, true}},
        {true,
         false,
         true,
         State::of(Kind::receiving),
         {pause, "Pause live following", true, false}},
        {false,
         true,
         true,
         State::of(Kind::receiving),
         {play, "Follow live telemetry", true, false}},
        {false,
         false,
         true,
         State::of(Kind::reconnecting),
         {play, "Follow live telemetry", true, false}},
        {false,
         false,
         false,
         State::of(Kind::receiving),
         {play, "Follow live telemetry", false, false}},
        {false,
         false,
         true,
         State::of(Kind::finished),
         {play, "Follow live telemetry", false, false}},
        {false, false, true, State::error("lost"), {play, "Follow live telemetry", false, false}},
    };
    for (const Case& c : cases) {
        const LiveFollowButton button =
            live_follow_button(c.following, c.drives_cursor, c.outing_enabled, c.state);
        // Compares the button as a whole, so a right label with a wrong icon still fails.
        EXPECT_EQ(button, c.expected)
            << c.state.name() << " " << c.following << c.drives_cursor << c.outing_enabled;
    }
}

}  // namespace
}  // namespace kelvanor::desk
