/*
 * Finds, on a thread of its own, the time in one clip that matches a position in a lap.
 * VideoTimeline passes requests to the thread through a channel, and the answers come back through
 * the replies channel. A shared generation number lets a newer request make older lookups stop
 * early, and the cancel flag ends the thread.
 */
#include "kelvanor-desk/video/video_timeline.hpp"

#include <system_error>
#include <thread>

#include "kelvanor-platform/thread_name.hpp"

namespace kelvanor::desk {

namespace {

// The acquire load pairs with the release store in set_generation. Any difference counts as
// outdated, not just a higher number.
bool outdated(const TimelineRequest& request, const std::atomic<std::uint64_t>& generation,
              const VideoCancelFlag& cancel) {
    return is_set(cancel) || generation.load(std::memory_order_acquire) != request.generation;
}

// The clip time of the sample, when the sample shows this very clip.
std::optional<std::int64_t> time_in_clip(const std::string& path, const telemetry::LapView& lap,
                                         double sample) {
    const std::optional<ClipPosition> at = clip_position_at(lap, sample);
    if (!at || at->path != path)
        return std::nullopt;
    return static_cast<std::int64_t>(at->position_us);
}

struct TimelineInputs {
    std::string path;
    TimelineRequests::Receiver requests;
    VideoCancelFlag cancel;
    SharedGeneration generation;
    TimelineReplies::Sender replies;
};

void run_video_timeline(TimelineInputs inputs) {
    platform::set_current_thread_name("kelvanor-video-timeline");
    // The loop ends when receive yields nothing, when cancel is set, or when the reply cannot be
    // sent.
    while (std::optional<TimelineRequest> request = inputs.requests.receive()) {
        TimelineReply reply =
            look_up_clip_time(inputs.path, *request, *inputs.generation, inputs.cancel);
        request.reset();  // the lap's view is not kept while the reply waits
        if (is_set(inputs.cancel) || !inputs.replies.try_send(reply))
            break;
    }
    // Requests still waiting hold laps; they go with the receiver.
    inputs.requests.close();
}

}  // namespace

VideoTimeline::VideoTimeline(TimelineRequests::Sender requests, SharedGeneration generation)
    : requests_(std::move(requests)), generation_(std::move(generation)) {}

// Does not wait: the channel holds one request, so false can simply mean that the thread has not
// taken the last one yet.
bool VideoTimeline::send(TimelineRequest request) {
    return requests_.try_send(request);
}

void VideoTimeline::set_generation(std::uint64_t generation) {
    generation_->store(generation, std::memory_order_release);
}

double timeline_search_window(telemetry::LapAxis axis) {
    return axis == telemetry::LapAxis::Time ? 2.0 : 50.0;
}

TimelineReply look_up_clip_time(const std::string& path, const TimelineRequest& request,
                                const std::atomic<std::uint64_t>& generation,
                                const VideoCancelFlag& cancel) {
    TimelineReply reply{
        .found = false, .position_us = 0, .exact = false, .generation = request.generation};
    // A reply with found false still carries the request's generation, so the receiver can match
    // it.
    if (outdated(request, generation, cancel) || !request.view.view)
        return reply;
    const telemetry::LapView& lap = *request.view;
    // A given exact sample wins over the lap position, which is then used only for the search
    // below.
    const std::optional<double> start = request.exact_sample
                                            ? request.exact_sample
                                            : lap.position_at(request.axis, request.lap_position);
    if (start) {
        if (const auto us = time_in_clip(path, lap, *start)) {
            reply.found = true;
            reply.position_us = *us;
            reply.exact = true;
            return reply;
        }
    }
    // Reached when the start is missing or lies outside this clip. On the time axis, position 30
    // searches from 30 to 32; the first sample inside the clip wins, and exact stays false.
    const telemetry::SamplePositions candidates =
        lap.sample_positions(request.axis, request.lap_position,
                             request.lap_position + timeline_search_window(request.axis));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Checked for each candidate, so a long search stops soon after a newer generation is set.
        if (outdated(request, generation, cancel))
            return reply;
        if (const auto us = time_in_clip(path, lap, candidates.at(i))) {
            reply.found = true;
            reply.position_us = *us;
            return reply;
        }
    }
    return reply;
}

SpawnedTimeline spawn_video_timeline(std::string path, TimelineReplies::Sender replies,
                                     VideoCancelFlag cancel) {
    auto [requests, received] = TimelineRequests::make(1);
    // Shared by the returned VideoTimeline and the thread, so it lives as long as either of them.
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    TimelineInputs inputs{std::move(path), std::move(received), std::move(cancel), generation,
                          std::move(replies)};
    try {
        // The detached thread owns its inputs by move and so needs nothing from this call's stack.
        // std::thread throws system_error when no thread can be started; the caller then gets no
        // timeline, only the error text.
        std::thread(run_video_timeline, std::move(inputs)).detach();
    } catch (const std::system_error& e) {
        return {std::nullopt, e.what()};
    }
    return {VideoTimeline(std::move(requests), std::move(generation)), {}};
}

}  // namespace kelvanor::desk
