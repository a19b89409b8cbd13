#pragma once
// Where the track editor's floating sector label goes: beside the track at the sector's start,
// on the side of the track's normal that points up the screen (to the right on a vertical
// stretch), on the other side when that one would leave the map, and pushed inside the map when
// neither side fits.

#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

struct SectorLabelFrame {
    kui::Point anchor;     // the sector's start on the map
    kui::Point direction;  // along the track there; zero when it cannot be told
    float offset = 0;      // the gap kept between the track and the label
    kui::Size box;         // the label's size
    kui::Size area;        // the map's size
    float margin = 0;      // kept clear along the map's edges
};

// The label's top-left corner, in the map's coordinates. A box larger than the map sticks to the
// margin at the top left.
kui::Point place_sector_label(const SectorLabelFrame& frame);

}  // namespace kelvanor::desk
