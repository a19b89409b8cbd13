#pragma once
// The values a plot shows beside its drawing area: per axis its title and one slot per trace,
// each slot holding one entry per shown lap (value text, unit text, lap colour), and the pane
// that lays them out.

#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/scroll_handle.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    // The longest value text the lap's whole value range can give, so that the column keeps its
    // width (and the drawing area with it) as the values under the pointer change; empty while
    // the lap has no series.
    std::string widest = {};
};

struct PlotChannelSlot {
    std::string channel;               // the trace's channel label
    std::vector<PlotValueEntry> laps;  // one per shown lap, in lap order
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

struct PlotValuesLayout;
struct ScrollFollow;

// What the pane keeps between frames: its list's scroll position, its last follow decision and
// one focus handle per lap row, kept when rows go so that a row coming back keeps its focus.
struct PlotValuesPaneState {
    kui::ScrollHandle scroll;
    std::shared_ptr<ScrollFollow> follow;
    std::vector<kui::FocusHandle> row_focus;
};

struct PlotValuesPaneInput {
    const PlotValuesSnapshot* snapshot = nullptr;
    std::shared_ptr<const PlotValuesLayout> layout;
    float width = 0.0F;  // the page's aligned width, or the layout's own
    std::optional<std::size_t> active_row;
    // The height the lap rows have; none lets the list grow (no scrolling).
    std::optional<float> viewport;
    std::function<void(std::size_t row, kui::App&)> activate_row;
    PlotValuesPaneState* state = nullptr;
    kui::EntityId plot = 0;
};

// The pane: a row of axis titles over one painted row per shown lap, in a list that scrolls
// and keeps the active lap's row in view.
kui::AnyElement plot_values_pane(const PlotValuesPaneInput& input, kui::Window& window,
                                 kui::App& app);

}  // namespace kelvanor::desk
