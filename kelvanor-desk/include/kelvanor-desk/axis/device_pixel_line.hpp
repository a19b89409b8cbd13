#pragma once
// Crisp lines: a line of a design width centred on a logical position covers whole device pixels,
// so it looks the same at every position and never blurs over two pixel rows.

namespace kelvanor::desk::axis {

struct DevicePixelLine {
    float thickness_px = 1.0F;  // whole device pixels, at least one
    float start_px = 0.0F;      // the first device pixel row or column covered
    float scale_factor = 1.0F;

    // The covered stretch in logical pixels.
    float start() const { return start_px / scale_factor; }
    float end() const { return (start_px + thickness_px) / scale_factor; }
    float thickness() const { return thickness_px / scale_factor; }
};

// `design_width` is given for a root size of 14 and scaled by `rem` / 14; the thickness is that
// width in device pixels rounded, at least one, and the start is rounded to the nearest device
// pixel. A scale factor that is not positive counts as one.
DevicePixelLine snap_line(float position, float design_width, float rem, float scale_factor);

}  // namespace kelvanor::desk::axis
