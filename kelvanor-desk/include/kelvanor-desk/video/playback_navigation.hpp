#pragma once
// While the video panel plays, the cursor follows a play clock; the frame-step buttons move it to
// the neighbouring video frame. Both walk a lap's samples, so they run on one thread of the
// panel's, which keeps the play clock's anchor between ticks: a tick that finds the cursor where
// the last one left it continues the clock, any other cursor restarts it there.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk-model/util/bounded_channel.hpp"
#include "kelvanor-desk/video/video_clip_position.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

enum class NavigationMode : std::uint8_t { step_back = 0, step_forward = 1, play = 2 };

struct NavigationRequest {
    // The lap position of the cursor's own sample, when the cursor was placed on this lap.
    std::optional<double> exact_sample;
    telemetry::LapHandle view;
    std::chrono::steady_clock::time_point tick_time;
    double position = 0.0;  // the cursor on its axis, absolute
    telemetry::LapAxis axis = telemetry::LapAxis::Time;
    std::uint64_t generation = 0;
    std::uint64_t anchor_key = 0;  // the clock continues only while the panel keeps this
    double lap_start = 0.0;        // the lap's start on `axis`
    double speed = 1.0;
    bool reset = false;  // forget the clock's anchor first
    NavigationMode mode = NavigationMode::play;
};

struct NavigationReply {
    std::optional<ClipPosition> video;
    double position = 0.0;                   // the new cursor, absolute
    std::optional<telemetry::LapAxis> axis;  // none: the cursor stays where it is
    bool anchored = false;                   // this tick started the clock
    bool exhausted = false;                  // no position could be worked out
    std::uint64_t generation = 0;

    bool operator==(const NavigationReply&) const = default;
};

// How far a frame step moves the cursor where the lap has no video to step through.
double fixed_frame_step(telemetry::LapAxis axis);

// The navigation of one panel, one request at a time (what the thread runs).
class PlaybackNavigator {
  public:
    NavigationReply handle(const NavigationRequest& request,
                           const std::atomic<std::uint64_t>& generation,
                           const std::atomic<bool>& stop);

  private:
    struct Anchor {
        std::uint64_t key = 0;
        double position = 0.0;  // the cursor this thread returned last
        telemetry::LapAxis axis = telemetry::LapAxis::Time;
        double lap_start = 0.0;
        std::optional<double> exact_sample;
        std::chrono::steady_clock::time_point instant;
        double lap_time = 0.0;
    };

    NavigationReply play(const NavigationRequest& request, double lap_position,
                         const std::atomic<std::uint64_t>& generation,
                         const std::atomic<bool>& stop);
    bool continues(const NavigationRequest& request) const;

    std::optional<Anchor> anchor_;
};

using NavigationRequests = BoundedChannel<NavigationRequest>;
using NavigationReplies = BoundedChannel<NavigationReply>;

// The panel's handle on its navigation thread "kelvanor-playback-navigation".
struct PlaybackNavigation {
    NavigationRequests::Sender requests;
    NavigationReplies::Receiver replies;
    std::shared_ptr<std::atomic<bool>> stop;

    // Places the request without waiting; false when it could not be placed.
    bool send(NavigationRequest request) { return requests.try_send(request); }
};

// The panel's shared generation is read before work and between candidate samples. Empty with
// the error text when the system refuses a thread.
struct SpawnedNavigation {
    std::optional<PlaybackNavigation> navigation;
    std::string error;
};
SpawnedNavigation spawn_playback_navigation(std::shared_ptr<std::atomic<std::uint64_t>> generation);

}  // namespace kelvanor::desk
