#pragma once
// The image of a scatter widget's points: every marker stamped into one premultiplied RGBA
// image of the plot area's device pixels, so that tens of thousands of markers cost one small
// coverage mask each (made once per shape, radius and quarter-pixel phase on each thread, and
// kept from image to image) instead of a filled path each. The widget shows the image as one
// picture of its plot area.

#include <array>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "kelvanor-desk-model/scatter/scatter_projection.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_axis_steps.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {

class ScatterPointImage {
  public:
    ScatterPointImage(int width, int height);
    // A clear stamp leaves its pixels to the next stamp of its size on this thread: a page's
    // scatters stamp an image of the same size frame after frame.
    ~ScatterPointImage();
    ScatterPointImage(const ScatterPointImage&) = delete;
    ScatterPointImage& operator=(const ScatterPointImage&) = delete;

    // Stamps the marker of `shape` and radius `radius_px` (device pixels) centred at each
    // position (device pixels from the image's top-left corner), in `colour` over what is there.
    void stamp(ScatterMarkerShape shape, float radius_px, std::span<const ScatterPoint> positions,
               kui::Rgba colour);

    // The finished image; the stamp is empty afterwards, ready for the next image of its size.
    std::shared_ptr<const kui::ImageData> take();

  private:
    struct Mask {
        int size = 0;    // a square of size × size pixels
        int offset = 0;  // from the mask's first pixel to the centre's pixel
        std::vector<float> coverage;
    };
    // The masks of one shape and radius, one per quarter-pixel phase, made as they are needed.
    struct MaskSet {
        ScatterMarkerShape shape = ScatterMarkerShape::circle;
        float radius_px = -1.0F;
        std::array<Mask, 16> masks{};
    };
    static const Mask& mask(ScatterMarkerShape shape, float radius_px, int phase_x, int phase_y);

    // The pixels markers touched since the image was last taken: [left, right) x [top, bottom).
    struct Touched {
        int left = std::numeric_limits<int>::max();
        int top = std::numeric_limits<int>::max();
        int right = 0;
        int bottom = 0;
    };

    int width_ = 0;
    int height_ = 0;
    std::vector<float> rgba_;  // premultiplied, 0..1
    Touched touched_{};
};

}  // namespace kelvanor::desk
