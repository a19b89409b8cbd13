#include "support/video_panel_probe.hpp"

#include <algorithm>
#include <cstdlib>

namespace kelvanor::desk {

namespace {

// A frame this close to the position asked for ends the wait for it.
constexpr std::int64_t near_target_us = 100'000;

}  // namespace

bool VideoPanelProbe::waiting(const VideoClip& clip) {
    if (clip.failure_ || clip.stopped_)
        return false;
    if (!clip.opened_)
        return true;
    if (clip.playback_link_)
        return false;  // a linked clip asks for nothing
    if (clip.sync_in_flight_)
        return true;
    if (!clip.awaiting_frame_)
        return false;
    // The wait ends with a picture near the target, however it was shown, or once the worker
    // has done all it can for it (a target past the video's end has no picture near it).
    const media::VideoRequest& request = *clip.opened_->request;
    const auto frame = clip.opened_->latest_frame();
    const bool near = frame && frame->image &&
                      std::llabs(frame->pts_us - request.target_us.load()) <= near_target_us;
    return !request.served() && !near;
}

bool VideoPanelProbe::busy(const VideoPanel& panel, const kui::App& app) {
    return panel.ticking(app) || std::any_of(panel.clips_.begin(), panel.clips_.end(),
                                             [](const auto& c) { return waiting(*c); });
}

std::uint64_t VideoPanelProbe::frames_asked(const VideoClip& clip) {
    return clip.opened_ ? clip.opened_->request->generation.load() : 0;
}

}  // namespace kelvanor::desk
