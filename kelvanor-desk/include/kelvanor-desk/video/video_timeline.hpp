#pragma once
// Maps the telemetry cursor to a time in one clip on a thread of the clip's own: the lookups walk
// the lap's samples and may take a while. Requests and replies pass through channels of room one;
// a shared generation lets the thread skip a request that a newer cursor move has outdated.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk-model/util/bounded_channel.hpp"
#include "kelvanor-desk/video/video_clip_position.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

struct TimelineRequest {
    // The lap position of the cursor's own sample, when the cursor was placed on this lap.
    std::optional<double> exact_sample;
    telemetry::LapHandle view;
    double lap_position = 0.0;  // from the lap's start on `axis`, never negative
    telemetry::LapAxis axis = telemetry::LapAxis::Time;
    std::uint64_t generation = 0;
};

struct TimelineReply {
    bool found = false;
    std::int64_t position_us = 0;  // meaningful only when found
    bool exact = false;            // found at the cursor's own sample rather than by search
    std::uint64_t generation = 0;

    bool operator==(const TimelineReply&) const = default;
};

using TimelineRequests = BoundedChannel<TimelineRequest>;
using TimelineReplies = BoundedChannel<TimelineReply>;
using SharedGeneration = std::shared_ptr<std::atomic<std::uint64_t>>;

// The clip's handle on its timeline thread. Dropping it closes the request channel, which ends
// the thread once it is done with the request in hand.
class VideoTimeline {
  public:
    VideoTimeline(TimelineRequests::Sender requests, SharedGeneration generation);

    // Places the request without waiting; false when the thread still holds one or has ended.
    bool send(TimelineRequest request);
    // Written by the clip whenever it bumps its own generation.
    void set_generation(std::uint64_t generation);

  private:
    TimelineRequests::Sender requests_;
    SharedGeneration generation_;
};

// How far past the cursor the search for a sample with video looks, on the cursor's axis.
double timeline_search_window(telemetry::LapAxis axis);

// The answer to one request, as the thread gives it (exposed for the tests of the search).
TimelineReply look_up_clip_time(const std::string& path, const TimelineRequest& request,
                                const std::atomic<std::uint64_t>& generation,
                                const VideoCancelFlag& cancel);

// Starts the thread "kelvanor-video-timeline"; the error text when the system refuses a thread.
struct SpawnedTimeline {
    std::optional<VideoTimeline> timeline;
    std::string error;
};
SpawnedTimeline spawn_video_timeline(std::string path, TimelineReplies::Sender replies,
                                     VideoCancelFlag cancel);

}  // namespace kelvanor::desk
