/*
 * Measures how wide the pane's value slots must be, turns the widths into device pixel places, and
 * decides how the lap list scrolls. A snapshot is first reduced to the texts that determine
 * widths; these are measured into a layout in logical pixels, from which the slots of a row are
 * placed. The scroll functions keep no state of their own: the caller passes in the last decision
 * and stores the one returned. Offsets here are positive distances from the top of the list.
 */
#include "kelvanor-desk/plot/plot_values_layout.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk/plot/range_change_texts.hpp"
#include "orsolt-ui/design/token_lookups.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

constexpr float most_reported_rem = 40.0F;
constexpr float follow_margin_rem = 8.0F / 14.0F;

float plot_padding_rem() {
    return design::design_geometry("plot_padding");
}
float unit_gap_rem() {
    return design::design_geometry("plot_unit_gap");
}

// The sizes must use the same type roles as the painted rows: normal for ordinary laps, marked for
// the active one.
ValuesPaneSizes pane_sizes(float rem) {
    const auto role_size = [rem](design::TypeRole role) {
        return design::design_type_spec(role).size_px / 14.0F * rem;
    };
    return {.normal_size = role_size(design::TypeRole::Number),
            .marked_size = role_size(design::TypeRole::H2),
            .unit_gap = unit_gap_rem() * rem,
            .padding = plot_padding_rem() * rem};
}

// A slot's column: its lap rows' value texts, and its widest unit (upright or italic) as the
// column's label.
ValuesPaneColumn slot_column(const std::vector<std::pair<std::string, std::string>>& entries,
                             const ValuesTextMeasure& measure) {
    ValuesPaneColumn column;
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const auto& [value_text, unit_text] = entries[row];
        column.cells.push_back({.text = value_text, .row = row});
        if (!unit_text.empty())
            column.label_width = std::max({column.label_width, measure.unit_width(unit_text, false),
                                           measure.unit_width(unit_text, true)});
    }
    return column;
}

PlotValuesAxisLayout measure_axis(
    const std::string& title,
    const std::vector<std::vector<std::pair<std::string, std::string>>>& slots,
    std::optional<std::size_t> active_row, float rem, const ValuesTextMeasure& measure) {
    std::vector<ValuesPaneColumn> columns;
    for (const auto& entries : slots)
        columns.push_back(slot_column(entries, measure));
    const ValuesPaneSizes sizes = pane_sizes(rem);
    PlotValuesAxisLayout axis;
    axis.slot_widths = values_pane_column_widths(
        columns, active_row, sizes, [&](std::string_view text, float size, bool italic) {
            return measure.value_width(text, size, italic);
        });
    // Summed to find what the title lacks: slots of 80 under a title of 90 with padding 8 leave a
    // gap of 90 + 16 - 80 = 26, while slots of 120 leave none.
    float slots_width = 0.0F;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        axis.unit_widths.push_back(columns[k].label_width);
        slots_width += axis.slot_widths[k];
    }
    // A title wider than its slots widens the group.
    axis.axis_gap = std::max(0.0F, measure.title_width(title) + 2.0F * sizes.padding - slots_width);
    return axis;
}

}  // namespace

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10: the dash "–"
// has three bytes and counts once.
std::size_t text_chars(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

float PlotValuesAxisLayout::width() const {
    float total = axis_gap;
    for (float w : slot_widths)
        total += w;
    return total;
}

// Prefers an entry's widest text over its current value, so that a slot need not change its width
// while the value changes.
PlotValuesMeasured measuring_entries(const PlotValuesSnapshot& snapshot,
                                     std::optional<std::size_t> active_row) {
    PlotValuesMeasured measured;
    measured.active_row = active_row;
    for (const PlotAxisValues& axis : snapshot.axes) {
        measured.titles.push_back(axis.title);
        auto& slots = measured.entries.emplace_back();
        for (const PlotChannelSlot& slot : axis.channels) {
            auto& entries = slots.emplace_back();
            for (const PlotValueEntry& entry : slot.laps)
                entries.emplace_back(entry.widest.empty() ? entry.value : entry.widest, entry.unit);
        }
    }
    return measured;
}

// Expects one element of entries for each title, as measuring_entries builds them.
PlotValuesLayout measure_values_layout(const PlotValuesMeasured& measured, float rem,
                                       const ValuesTextMeasure& measure) {
    PlotValuesLayout layout;
    layout.rem = rem;
    layout.measured = measured;
    for (std::size_t a = 0; a < measured.titles.size(); ++a) {
        layout.axes.push_back(measure_axis(measured.titles[a], measured.entries[a],
                                           measured.active_row, rem, measure));
        layout.width += layout.axes.back().width();
    }
    return layout;
}

// Caps only the returned width, at 560 for a rem of 14; layout.width keeps the full sum, and all
// slots are still placed.
float reported_values_width(const PlotValuesLayout& layout) {
    return std::min(layout.width, most_reported_rem * layout.rem);
}

float snap_device(float length, float scale) {
    return std::ceil(std::max(length * scale - 0.5F, 0.0F));
}

std::vector<std::vector<SlotPlacement>> place_row_slots(const PlotValuesLayout& layout,
                                                        const PlotValuesSnapshot& snapshot,
                                                        float scale) {
    const float pad = snap_device(plot_padding_rem() * layout.rem, scale);
    const float gap = snap_device(unit_gap_rem() * layout.rem, scale);
    std::vector<std::vector<SlotPlacement>> placed;
    float x = 0.0F;
    const std::size_t axes = std::min(layout.axes.size(), snapshot.axes.size());
    for (std::size_t a = 0; a < axes; ++a) {
        const PlotValuesAxisLayout& axis = layout.axes[a];
        auto& row = placed.emplace_back();
        const std::size_t slots = std::min(
            {axis.slot_widths.size(), axis.unit_widths.size(), snapshot.axes[a].channels.size()});
        for (std::size_t k = 0; k < slots; ++k) {
            // Snapped before it is added to x, so that x stays whole and the next slot starts
            // exactly where this one ends.
            const float slot_width = snap_device(axis.slot_widths[k], scale);
            SlotPlacement p;
            p.slot_left = x;
            p.slot_width = slot_width;
            float unit_room = 0.0F;
            if (axis.unit_widths[k] > 0.0F) {
                p.unit_width = snap_device(axis.unit_widths[k], scale);
                unit_room = gap + p.unit_width;
            }
            p.value_left = x + pad;
            // The value gets what padding and unit leave over: a slot of 100 with padding 8, gap 4
            // and unit 20 leaves 60. The unit then starts at x + 72 and ends 8 before the slot's
            // end.
            p.value_width = std::max(slot_width - 2.0F * pad - unit_room, 0.0F);
            if (axis.unit_widths[k] > 0.0F)
                p.unit_left = x + pad + p.value_width + gap;
            row.push_back(p);
            x += slot_width;
        }
        // The title's extra room follows the axis's last slot and pushes the next axis to the
        // right.
        if (axis.axis_gap > 0.0F)
            x += snap_device(axis.axis_gap, scale);
    }
    return placed;
}

namespace {

// The room kept above and below the active row, and the height of the shades.
float follow_margin(const RowFollowInput& in) {
    // Limited to half the space beside the row, so that the row and both margins fit: a viewport
    // of 30 with a row of 20 allows 5. A viewport shorter than the row allows none.
    return std::max(0.0F,
                    std::min(follow_margin_rem * in.rem, (in.viewport - in.row_height) / 2.0F));
}

// A length of the list that counts: at least half a pixel and more than the rows' text inset.
bool beyond_inset(float length, float text_inset) {
    return length >= 0.5F && length > text_inset;
}

}  // namespace

ScrollShades scroll_shades(const RowFollowInput& in, float content) {
    const float margin = follow_margin(in);
    // The length of list still hidden under the lower edge.
    const float below = content - in.viewport - in.offset;
    // A shade is no taller than the part hidden behind it, so it grows as the list scrolls: 5
    // pixels hidden give a shade of 5 even if the margin is 8.
    return {.top = beyond_inset(in.offset, in.text_inset) ? std::min(margin, in.offset) : 0.0F,
            .bottom = beyond_inset(below, in.text_inset) ? std::min(margin, below) : 0.0F};
}

RowFollowDecision follow_active_row(const RowFollowInput& in,
                                    const std::optional<ScrollFollow>& last) {
    RowFollowDecision decision;
    const float h = in.row_height;
    const float content = static_cast<float>(in.laps.size()) * h;
    const float overflow = content - in.viewport;
    decision.overflows = beyond_inset(overflow, in.text_inset);
    if (in.laps.empty())
        return decision;  // no rows: the state is cleared
    // Without a change the list is left alone, so a position the user scrolled to is kept. Since
    // the old viewport stays the reference, small resizes add up: two steps of 0.6 make 1.2 and
    // count.
    const bool changed = !last || last->active != in.active || last->laps != in.laps ||
                         std::abs(last->viewport - in.viewport) > 1.0F;
    decision.state = ScrollFollow{in.laps, in.active, in.viewport};
    if (!changed) {
        decision.state = last;  // the viewport that took the last decision stays the reference
        return decision;
    }
    const auto row =
        in.active ? std::find(in.laps.begin(), in.laps.end(), *in.active) : in.laps.end();
    // With no active lap, or one not among the laps, the new state is still recorded but the list
    // does not move.
    if (row == in.laps.end())
        return decision;
    const float margin = follow_margin(in);
    const float top = static_cast<float>(row - in.laps.begin()) * h;
    // Moves no further than needed. With rows of 20, viewport 100 and margin 8, row 6 starts at
    // 120: offset 0 becomes 48, offset 200 becomes 112, and offsets in between stay.
    float offset = std::min(std::max(in.offset, top + h + margin - in.viewport), top - margin);
    // The first row would ask for a negative offset and the last for one past the end; both stop
    // at the list's ends. Without overflow the list goes back to the top.
    offset = std::clamp(offset, 0.0F, decision.overflows ? overflow : 0.0F);
    decision.scroll_to = offset;
    return decision;
}

}  // namespace kelvanor::desk
