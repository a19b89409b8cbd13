#pragma once
// The values a plot shows beside its drawing area: per axis its title and one slot per trace,
// each slot holding one entry per shown lap (value text, unit text, lap colour), and the pane
// that lays them out.

#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kui {
class Window;
}

namespace kelvanor::desk {

struct PlotValueEntry {
    std::string value;  // empty where the lap has no value at that x
    std::string unit;
    kui::Hsla colour;
};

struct PlotChannelSlot {
    std::string channel;               // the trace's channel label
    std::vector<PlotValueEntry> laps;  // one per shown lap, in lap order
    // Room kept for this many characters of value text, so that the column does not change its
    // width (and the drawing area with it) as the values under the pointer change.
    std::size_t value_chars = 0;
};

struct PlotAxisValues {
    std::string title;
    std::vector<PlotChannelSlot> channels;
};

struct PlotShownLap {
    std::uint64_t identity = 0;
    std::string label;
    kui::Hsla colour;
};

struct PlotValuesSnapshot {
    std::vector<PlotAxisValues> axes;
    std::vector<PlotShownLap> laps;
    bool hovering = false;
};

// The pane: the axes side by side, each with its title over one row per shown lap.
kui::AnyElement plot_values_pane(const PlotValuesSnapshot& snapshot);

// Grows `widest` (one count per channel slot, in axis order) to the longest value text of each
// slot and writes it into the slots: the column only ever widens while the plot lives.
void keep_widest_values(PlotValuesSnapshot& snapshot, std::vector<std::size_t>& widest);

}  // namespace kelvanor::desk
