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

}  // namespace
}  // namespace kelvanor::desk
