#pragma once
// The strip above a page's plots: the track's sectors as segments along the shared x axis, placed
// on the plots' visible range, each with its label and, when a lap and a reference are selected,
// how much faster or slower the lap was in that sector; hovering a segment marks its range on
// every plot and clicking it zooms to it. At its right end, the controls of the shared zoom: out,
// in, a reset that says how the lap is shown, and how deep the zoom goes. Everything is read from
// the lap selection, the lap data, the cursor and the track at every draw.

#include <optional>
#include <string>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "ui-framework/element.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

inline constexpr std::string_view zoom_unusable_text = "Zoom: no lap selected";
inline constexpr std::string_view zoom_full_text = "Full lap shown";
inline constexpr std::string_view zoom_reset_text = "Reset zoom to full lap";

// A segment's place within the strip, as fractions of its width.
struct SectorSegmentPlace {
    float left = 0;
    float right = 1;
    bool round_left = false;
    bool round_right = false;
};
// None when nothing of the sector is visible, or the visible range is empty.
std::optional<SectorSegmentPlace> sector_segment_place(const AxisRange& sector,
                                                       const AxisRange& visible);

// The shared zoom: the range shown and the lap's whole range.
struct ZoomRanges {
    AxisRange visible;
    AxisRange full;
    bool zoomed = false;
};
// The visible range scaled about its centre by `factor` (0.5 zooms in, 2 out), kept inside the
// full range; none when the ranges are unusable or the step would change nothing.
std::optional<AxisRange> zoom_step(const std::optional<ZoomRanges>& ranges, double factor);
// 0 to 100: full at 32 times magnification; 0 when the ranges are unusable.
float zoom_depth(const std::optional<ZoomRanges>& ranges);
std::string_view zoom_state_text(const std::optional<ZoomRanges>& ranges);

// The strip for a page whose value-axis column is `value_column_px` wide: the zoom controls take
// that width, so that the segments span exactly the plots' data area.
kui::AnyElement render_sector_bar(float value_column_px, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
