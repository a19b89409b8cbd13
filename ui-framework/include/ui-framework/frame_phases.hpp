#pragma once
// Where the UI thread spent the last frame it drew: building the element tree and laying it
// out, prepainting (deferred elements included), painting, and presenting the scene (the
// scene's quads, text runs and images drawn into the window's pixels). Read by benchmarks and
// frame readouts; the phases of one window's frame, on the thread that drew it.

namespace kui {

struct FramePhases {
    double layout_ms = 0.0;
    double prepaint_ms = 0.0;
    double paint_ms = 0.0;
    double present_ms = 0.0;
};

// The phases of the last frame drawn on this thread.
FramePhases last_frame_phases();

}  // namespace kui
