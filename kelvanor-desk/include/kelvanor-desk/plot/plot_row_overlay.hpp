#pragma once
// The layer of row controls and range readouts over a plot row's drawing area: the range
// readout (every shown trace's value over the selected x range, one row per lap), the range
// length label, the controls row (drag handle, "Settings" and the row actions) and a hover
// tracker. The hover layer draws it over the page; the plot draws it itself during a drag.
//
// The pure parts (text splitting, the length label, the readout's placement) are here to test.

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/div.hpp"

namespace kui {
class Window;
class App;
}  // namespace kui

namespace kelvanor::desk {

// What the page lets a plot row do from its controls. A missing action hides its button.
struct PlotRowActions {
    std::function<void(kui::Window&, kui::App&)> open_settings;
    std::function<void(kui::App&)> remove;
    std::function<void(kui::App&)> toggle_expanded;
    bool expanded = false;
    // Turns the drag handle into the row's drag source.
    std::function<kui::Div(kui::Div)> drag_source;
};

// A value label: its text and the lap's colour.
struct ValueLabel {
    std::string text;
    kui::Hsla colour;
};

// The range's length as the label shows it: metres (feet in imperial units) with two decimals
// on a distance axis, seconds with three on a time axis ("12.34m", "40.00 ft", "1.234s").
std::string range_length_text(double length_canonical, bool x_is_distance, UnitSet units);

// Where the plotting area lies in the overlay's coordinates, and the visible x bounds.
struct OverlayGeometry {
    float plot_left = 0.0F;
    float plot_width = 0.0F;
    double x_min = 0.0;
    double x_max = 0.0;

    // The x of a value; NaN when it or the bounds cannot be mapped.
    float project(double value) const;
};

// The selected range on screen, clipped to the plotting area; nothing when narrower than
// `least_px` (or not mappable).
struct ScreenSpan {
    float a = 0.0F;
    float b = 0.0F;
};
std::optional<ScreenSpan> visible_range_span(const OverlayGeometry& geometry, double start,
                                             double end, float least_px);

// The readout card's anchor: a right inset (the card ends `gap_px` left of the range end) when
// the range ends right of the plot's middle, else a left inset (it starts `gap_px` right of it).
struct ReadoutAnchor {
    std::optional<float> right;
    std::optional<float> left;
};
ReadoutAnchor readout_anchor(const OverlayGeometry& geometry, double range_end, float gap_px);

}  // namespace kelvanor::desk
