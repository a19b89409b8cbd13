#pragma once
// The measured layout of a plot's values column: per axis one slot width per trace (room for the
// widest value text of its laps, upright or italic, at the size of each lap's row, its unit, the
// paddings and the unit gap), its unit widths and the gap a wide title adds; the column's width;
// and the pure arithmetic of painting one lap row and of keeping the active lap's row in view.
// Widths are logical pixels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk/plot/plot_values.hpp"

namespace kelvanor::desk {

struct PlotValuesAxisLayout {
    std::vector<float> slot_widths;
    std::vector<float> unit_widths;
    float axis_gap = 0.0F;
    float width() const;  // its slots and gap
};

// What a layout was measured from, to know when it still holds.
struct PlotValuesMeasured {
    std::optional<std::size_t> active_row;
    std::vector<std::string> titles;
    // Per axis, per slot: the value and unit texts measured for each lap row, in row order.
    std::vector<std::vector<std::vector<std::pair<std::string, std::string>>>> entries;
    friend bool operator==(const PlotValuesMeasured&, const PlotValuesMeasured&) = default;
};

struct PlotValuesLayout {
    std::vector<PlotValuesAxisLayout> axes;
    float width = 0.0F;
    float rem = 0.0F;
    PlotValuesMeasured measured;
};

// Text widths as the window's fonts give them, in logical pixels.
struct ValuesTextMeasure {
    virtual ~ValuesTextMeasure() = default;
    // In the value font at `size` (a lap row's value size), upright or italic.
    virtual float value_width(std::string_view text, float size, bool italic) const = 0;
    virtual float unit_width(const std::string& text, bool italic) const = 0;
    virtual float title_width(const std::string& text) const = 0;
};

// What the layout is measured from: for each lap row of each slot, the widest value text the
// lap can give (its current value while that is not known), and the entry's unit.
PlotValuesMeasured measuring_entries(const PlotValuesSnapshot& snapshot,
                                     std::optional<std::size_t> active_row);

// The active row's values are measured at the size of type role H2, the others at that of role
// Number; the paddings and the unit gap are the "plot_padding" and "plot_unit_gap" tokens.
PlotValuesLayout measure_values_layout(const PlotValuesMeasured& measured, float rem,
                                       const ValuesTextMeasure& measure);

// The width the plot reports to its page: its own, at most 40 rem.
float reported_values_width(const PlotValuesLayout& layout);

// Characters, not bytes: the texts are UTF-8.
std::size_t text_chars(const std::string& text);

// A logical length in whole device pixels: ceil(max(length x scale - 0.5, 0)).
float snap_device(float length, float scale);

// Where one slot's texts go in a row, device pixels from the row's left edge.
struct SlotPlacement {
    float slot_left = 0.0F;
    float slot_width = 0.0F;
    float value_left = 0.0F;
    float value_width = 0.0F;        // the value is right-aligned in it
    std::optional<float> unit_left;  // none for a slot without a unit
    float unit_width = 0.0F;
};
// Per axis and slot, up to the layout's and the snapshot's counts.
std::vector<std::vector<SlotPlacement>> place_row_slots(const PlotValuesLayout& layout,
                                                        const PlotValuesSnapshot& snapshot,
                                                        float scale);

// The scroll decision that keeps the active lap's row in view.
struct ScrollFollow {
    std::vector<std::uint64_t> laps;
    std::optional<std::uint64_t> active;
    float viewport = 0.0F;
};
struct RowFollowInput {
    std::vector<std::uint64_t> laps;
    std::optional<std::uint64_t> active;
    float row_height = 0.0F;
    float viewport = 0.0F;
    float text_inset = 0.0F;
    float rem = 14.0F;
    float offset = 0.0F;  // scrolled from the top now
};
struct RowFollowDecision {
    std::optional<float> scroll_to;  // none: keep the offset
    std::optional<ScrollFollow> state;
    bool overflows = false;
};
RowFollowDecision follow_active_row(const RowFollowInput& input,
                                    const std::optional<ScrollFollow>& last);

// The shades over the ends of a scrolled list, each fading from the pane's colour at the list's
// edge: over the top while rows are scrolled out above, over the bottom while rows lie below.
// A height of 0 draws no shade.
struct ScrollShades {
    float top = 0.0F;
    float bottom = 0.0F;
};
ScrollShades scroll_shades(const RowFollowInput& input, float content);

}  // namespace kelvanor::desk
