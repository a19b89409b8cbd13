#pragma once
// What the tests read of the video panel beside what it draws: whether it or any of its clips
// still waits for an answer (the file's open, a timeline answer, a frame asked for) or ticks.

#include <cstdint>

#include "kelvanor-desk/video/video_panel.hpp"

namespace kelvanor::desk {

struct VideoPanelProbe {
    static bool waiting(const VideoClip& clip);
    static bool busy(const VideoPanel& panel, const kui::App& app);
    // How many times the clip has asked its worker for the frame at a new position; 0 before
    // its file is open.
    static std::uint64_t frames_asked(const VideoClip& clip);
    // The clip's count of cursor look-ups: one more for each change it follows.
    static std::uint64_t sync_generation(const VideoClip& clip) { return clip.sync_generation_; }
};

}  // namespace kelvanor::desk
