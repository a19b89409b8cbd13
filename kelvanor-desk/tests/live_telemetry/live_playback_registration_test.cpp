// The playback area tells the assistant whether a live outing is attached: its published copy
// is renewed when the first live outing comes and when the last one goes, not on every frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "live_telemetry/live_road_fixture.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using test::amg_stream;
using test::LiveRoad;

TEST(LivePlaybackRegistration, ThePlaybackAreaIsPublishedWhenLiveOutingsComeAndGo) {
    LiveRoad road;
    std::vector<std::string> requested;
    road.app.set_global(PublicationRequests{
        .is_pending = [](std::string_view) { return false; },
        .publish = [&](std::string_view area) { requested.emplace_back(area); }});
    const auto playback_requests = [&] {
        return std::count(requested.begin(), requested.end(), std::string(playback_area));
    };

    road.attach();
    EXPECT_EQ(playback_requests(), 1) << "the first live outing is attached";
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 3}));
    EXPECT_EQ(playback_requests(), 1) << "frames leave the attachment as it was";
    ASSERT_TRUE(disconnect_live_connection(road.app, road.outing->id()));
    EXPECT_EQ(playback_requests(), 2) << "no live outing is attached any more";
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
