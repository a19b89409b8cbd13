/*
 * Works out where the cursor goes during play and on single-frame steps, on a thread of its own.
 * Requests arrive over a channel, PlaybackNavigator answers each with a reply carrying the
 * request's generation, and the replies go back over a second channel. Play keeps an anchor
 * between requests, pairing a lap time with a clock instant, and advances from it; steps keep
 * none. A changed generation or a set stop flag makes work in progress give up early.
 */
#include "kelvanor-desk/video/playback_navigation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "kelvanor-platform/thread_name.hpp"
#include "orsolt-ui/animation/transition.hpp"

namespace kelvanor::desk {

namespace {

using telemetry::LapAxis;

// The generation is shared with the requesting side: once it differs from the number in the
// request, the answer is no longer wanted.
bool outdated(const NavigationRequest& request, const std::atomic<std::uint64_t>& generation,
              const std::atomic<bool>& stop) {
    return stop.load(std::memory_order_acquire) ||
           generation.load(std::memory_order_acquire) != request.generation;
}

// The base the other replies are built on. Carrying the request's generation lets the receiver
// match the answer to what it asked.
NavigationReply no_position(const NavigationRequest& request) {
    return {.video = std::nullopt,
            .position = 0.0,
            .axis = std::nullopt,
            .anchored = false,
            .exhausted = false,
            .generation = request.generation};
}

// Unlike a plain no_position, this says that play cannot go on from here.
NavigationReply exhausted(const NavigationRequest& request) {
    NavigationReply reply = no_position(request);
    reply.exhausted = true;
    return reply;
}

NavigationReply moved_to(const NavigationRequest& request, double position, LapAxis axis) {
    NavigationReply reply = no_position(request);
    reply.position = position;
    reply.axis = axis;
    return reply;
}

// Where play starts. A cursor at the lap's start can lie before the lap's first value on its
// axis (the track distance is known only from the lap's first whole sample, and a lap moved
// along the axis begins later); play then starts from the lap's first sample with a value
// instead of not at all.
std::optional<double> play_start(const telemetry::LapView& lap, LapAxis axis, double lap_position) {
    if (std::optional<double> sample = lap.position_at(axis, lap_position))
        return sample;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // A sample at or before the cursor means that it is not ahead of the lap's first value, so
    // play does not jump forward to a later sample.
    if (!lap.sample_positions(axis, -inf, lap_position).empty())
        return std::nullopt;
    const telemetry::SamplePositions after = lap.sample_positions(axis, lap_position, inf);
    if (after.empty())
        return std::nullopt;
    return after.at(0);
}

// The neighbouring frame's cursor: the first sample past the first one with video whose video
// position differs from it. Steps where the lap has no such sample by the fixed step.
NavigationReply step(const NavigationRequest& request, double lap_position,
                     const std::atomic<std::uint64_t>& generation, const std::atomic<bool>& stop) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const bool forward = request.mode == NavigationMode::step_forward;
    const telemetry::LapView& lap = *request.view;
    const telemetry::SamplePositions candidates =
        forward ? lap.sample_positions(request.axis, lap_position, inf)
                : lap.sample_positions(request.axis, -inf, lap_position);
    std::optional<telemetry::VideoAt> reference;
    // A plain step passes one frame.
    std::uint16_t frames = orsolt::ui::video_step_lookup(0);
    // The walk may cover much of the lap, so each round checks whether the answer is still wanted.
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (outdated(request, generation, stop))
            return no_position(request);
        // Both directions walk away from the cursor: with five candidates, a backward step reads
        // index 4 first, then 3.
        const double sample = candidates.at(forward ? k : candidates.size() - 1 - k);
        const std::optional<telemetry::VideoAt> video = lap.attachment_at(sample);
        if (!video)
            continue;
        if (!reference) {
            reference = video;
            continue;
        }
        if (*video == *reference)
            continue;
        // A frame without a cursor position is passed over: the step lands on the next one
        // that has one, still counted from the first frame.
        if (frames > 1) {
            // Each further distinct frame uses up one of the count and becomes the new reference,
            // so samples sharing that frame are not counted twice.
            --frames;
            reference = video;
            continue;
        }
        // Values from the lap are relative to its start, so lap_start is added. The reply takes
        // the axis the lap answered with, not the one requested.
        if (const auto at = lap.axis_value_at(request.axis, sample))
            return moved_to(request, request.lap_start + at->value, at->axis);
    }
    // Moves the absolute position, not the lap-relative one: on the time axis 10.0 becomes 10.2
    // forward or 9.8 backward.
    const double by = forward ? fixed_frame_step(request.axis) : -fixed_frame_step(request.axis);
    return moved_to(request, request.position + by, request.axis);
}

}  // namespace

// Seconds-like 0.2 applies to Time alone; every other axis moves by 3.0.
double fixed_frame_step(LapAxis axis) {
    return axis == LapAxis::Time ? 0.2 : 3.0;
}

NavigationReply PlaybackNavigator::handle(const NavigationRequest& request,
                                          const std::atomic<std::uint64_t>& generation,
                                          const std::atomic<bool>& stop) {
    if (request.reset)
        anchor_.reset();
    // A cursor before the lap counts as its start: position 10 with lap_start 12 gives 0, not -2.
    const double lap_position = std::max(request.position - request.lap_start, 0.0);
    if (outdated(request, generation, stop) || !request.view.view) {
        anchor_.reset();
        return no_position(request);
    }
    if (request.mode == NavigationMode::play)
        return play(request, lap_position, generation, stop);
    // A step breaks off play, so the next play request has to anchor afresh.
    anchor_.reset();
    return step(request, lap_position, generation, stop);
}

// The doubles are compared exactly on purpose: play goes on only if the request returns the very
// position the last reply gave. A moved cursor, another axis or a shifted lap start makes a new
// anchor instead.
bool PlaybackNavigator::continues(const NavigationRequest& request) const {
    return anchor_ && anchor_->key == request.anchor_key && anchor_->position == request.position &&
           anchor_->axis == request.axis && anchor_->lap_start == request.lap_start &&
           anchor_->exact_sample == request.exact_sample;
}

NavigationReply PlaybackNavigator::play(const NavigationRequest& request, double lap_position,
                                        const std::atomic<std::uint64_t>& generation,
                                        const std::atomic<bool>& stop) {
    const telemetry::LapView& lap = *request.view;
    // An exact sample in the request takes precedence over the one looked up from the cursor.
    std::optional<double> sample =
        request.exact_sample ? request.exact_sample : play_start(lap, request.axis, lap_position);
    const std::optional<double> lap_time = sample ? lap.time_at(*sample) : std::nullopt;
    if (!lap_time) {
        anchor_.reset();
        return exhausted(request);
    }
    if (outdated(request, generation, stop)) {
        anchor_.reset();
        return no_position(request);
    }
    const bool continuing = continues(request);
    double clock = *lap_time;
    if (continuing) {
        // A tick stamped before the anchor counts as no time passed, so play never runs backward
        // from it.
        const auto elapsed = std::chrono::duration<double>(
            std::max(request.tick_time - anchor_->instant, std::chrono::steady_clock::duration{}));
        // Advances lap time by real time times speed: from 20.0, a tick 0.05 s later at speed 2
        // gives 20.1. The anchor moves with each tick, so a new speed affects only the time since
        // the last one.
        clock = elapsed.count() * request.speed + anchor_->lap_time;
        sample = lap.position_at(LapAxis::Time, clock);
        if (!sample) {
            anchor_.reset();
            return exhausted(request);
        }
    }
    const std::optional<telemetry::AxisValue> at = lap.axis_value_at(request.axis, *sample);
    const double absolute = at ? request.lap_start + at->value : 0.0;
    if (!at || !std::isfinite(absolute)) {
        anchor_.reset();
        return exhausted(request);
    }
    std::optional<ClipPosition> video = clip_position_at(lap, *sample);
    // The last check before the anchor is written; an abandoned request clears it rather than
    // leaving a position that was not reported.
    if (outdated(request, generation, stop)) {
        anchor_.reset();
        return no_position(request);
    }
    NavigationReply reply = no_position(request);
    reply.video = std::move(video);
    if (continuing) {
        reply.position = absolute;
        reply.axis = at->axis;
        anchor_->instant = request.tick_time;
        anchor_->lap_time = clock;
        // Must equal the position in the reply, or continues() would refuse the next tick and play
        // would anchor again each time.
        anchor_->position = absolute;
        // The exact sample served only to begin play, so the following requests must come without
        // one to match.
        anchor_->exact_sample.reset();
        return reply;
    }
    // The first request of a run leaves the cursor where it was and only starts the clock;
    // movement begins with the next one.
    reply.position = request.position;
    reply.anchored = true;
    anchor_ = Anchor{.key = request.anchor_key,
                     .position = request.position,
                     .axis = request.axis,
                     .lap_start = request.lap_start,
                     .exact_sample = request.exact_sample,
                     .instant = request.tick_time,
                     .lap_time = *lap_time};
    return reply;
}

namespace {

// Owned by the thread. The flags are shared pointers because the thread is detached and may
// outlast the side that started it.
struct NavigationInputs {
    NavigationRequests::Receiver requests;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<std::uint64_t>> generation;
    NavigationReplies::Sender replies;
};

void run_playback_navigation(NavigationInputs inputs) {
    platform::set_current_thread_name("kelvanor-playback-navigation");
    PlaybackNavigator navigator;
    while (std::optional<NavigationRequest> request = inputs.requests.receive()) {
        NavigationReply reply = navigator.handle(*request, *inputs.generation, *inputs.stop);
        // From here on only the reply is needed.
        request.reset();  // the lap's view is not kept while the reply waits
        // Every request taken is answered: the reply waits for room while the panel has earlier
        // answers still to read, and only a panel gone (or stopping) ends the thread.
        if (inputs.stop->load(std::memory_order_acquire) || !inputs.replies.send(reply))
            break;
    }
    inputs.requests.close();
}

}  // namespace

SpawnedNavigation spawn_playback_navigation(
    std::shared_ptr<std::atomic<std::uint64_t>> generation) {
    // Each channel is made with room for one, so neither requests nor replies pile up.
    auto [requests, received] = NavigationRequests::make(1);
    auto [replies, reply_receiver] = NavigationReplies::make(1);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    NavigationInputs inputs{std::move(received), stop, std::move(generation), std::move(replies)};
    try {
        // Starting a thread can throw; the caller then gets the error text and no navigation.
        std::thread(run_playback_navigation, std::move(inputs)).detach();
    } catch (const std::system_error& e) {
        return {std::nullopt, e.what()};
    }
    return {PlaybackNavigation{std::move(requests), std::move(reply_receiver), std::move(stop)},
            {}};
}

}  // namespace kelvanor::desk
