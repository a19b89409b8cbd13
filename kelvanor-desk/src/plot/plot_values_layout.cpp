#include "kelvanor-desk/plot/plot_values_layout.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {
namespace {

constexpr float plot_padding_rem = 8.0F / 14.0F;
constexpr float unit_gap_rem = 5.0F / 14.0F;
constexpr float most_reported_rem = 40.0F;
constexpr float follow_margin_rem = 8.0F / 14.0F;

PlotValuesAxisLayout measure_axis(
    const std::string& title,
    const std::vector<std::vector<std::pair<std::string, std::string>>>& slots, float rem,
    const ValuesTextMeasure& measure) {
    const float pad = plot_padding_rem * rem;
    const float gap = unit_gap_rem * rem;
    PlotValuesAxisLayout axis;
    float slots_width = 0.0F;
    for (const auto& entries : slots) {
        float value = 0.0F;
        float unit = 0.0F;
        for (const auto& [value_text, unit_text] : entries) {
            value = std::max(value, measure.value_width(value_text));
            if (!unit_text.empty())
                unit = std::max(unit, measure.unit_width(unit_text));
        }
        const float width = pad + value + (unit > 0.0F ? gap + unit : 0.0F) + pad;
        axis.slot_widths.push_back(width);
        axis.unit_widths.push_back(unit);
        slots_width += width;
    }
    // A title wider than its slots widens the group.
    axis.axis_gap = std::max(0.0F, measure.title_width(title) + 2.0F * pad - slots_width);
    return axis;
}

}  // namespace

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

PlotValuesMeasured measuring_entries(const PlotValuesSnapshot& snapshot,
                                     std::optional<std::size_t> active_row) {
    PlotValuesMeasured measured;
    measured.active_row = active_row;
    for (const PlotAxisValues& axis : snapshot.axes) {
        measured.titles.push_back(axis.title);
        auto& slots = measured.entries.emplace_back();
        for (const PlotChannelSlot& slot : axis.channels) {
            auto& entries = slots.emplace_back();
            for (const PlotValueEntry& entry : slot.laps) {
                const std::size_t chars = std::max(slot.value_chars, text_chars(entry.value));
                entries.emplace_back(std::string(chars, '0'), entry.unit);
            }
        }
    }
    return measured;
}

PlotValuesLayout measure_values_layout(const PlotValuesMeasured& measured, float rem,
                                       const ValuesTextMeasure& measure) {
    PlotValuesLayout layout;
    layout.rem = rem;
    layout.measured = measured;
    for (std::size_t a = 0; a < measured.titles.size(); ++a) {
        layout.axes.push_back(measure_axis(measured.titles[a], measured.entries[a], rem, measure));
        layout.width += layout.axes.back().width();
    }
    return layout;
}

float reported_values_width(const PlotValuesLayout& layout) {
    return std::min(layout.width, most_reported_rem * layout.rem);
}

float snap_device(float length, float scale) {
    return std::ceil(std::max(length * scale - 0.5F, 0.0F));
}

std::vector<std::vector<SlotPlacement>> place_row_slots(const PlotValuesLayout& layout,
                                                        const PlotValuesSnapshot& snapshot,
                                                        float scale) {
    const float pad = snap_device(plot_padding_rem * layout.rem, scale);
    const float gap = snap_device(unit_gap_rem * layout.rem, scale);
    std::vector<std::vector<SlotPlacement>> placed;
    float x = 0.0F;
    const std::size_t axes = std::min(layout.axes.size(), snapshot.axes.size());
    for (std::size_t a = 0; a < axes; ++a) {
        const PlotValuesAxisLayout& axis = layout.axes[a];
        auto& row = placed.emplace_back();
        const std::size_t slots = std::min(
            {axis.slot_widths.size(), axis.unit_widths.size(), snapshot.axes[a].channels.size()});
        for (std::size_t k = 0; k < slots; ++k) {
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
            p.value_width = std::max(slot_width - 2.0F * pad - unit_room, 0.0F);
            if (axis.unit_widths[k] > 0.0F)
                p.unit_left = x + pad + p.value_width + gap;
            row.push_back(p);
            x += slot_width;
        }
        if (axis.axis_gap > 0.0F)
            x += snap_device(axis.axis_gap, scale);
    }
    return placed;
}

RowFollowDecision follow_active_row(const RowFollowInput& in,
                                    const std::optional<ScrollFollow>& last) {
    RowFollowDecision decision;
    const float h = in.row_height;
    const float content = static_cast<float>(in.laps.size()) * h;
    const float overflow = content - in.viewport;
    decision.overflows = overflow >= 0.5F && overflow > in.text_inset;
    if (in.laps.empty())
        return decision;  // no rows: the state is cleared
    const bool changed = !last || last->active != in.active || last->laps != in.laps ||
                         std::abs(last->viewport - in.viewport) > 1.0F;
    decision.state = ScrollFollow{in.laps, in.active, in.viewport};
    if (!changed) {
        decision.state = last;  // the viewport that took the last decision stays the reference
        return decision;
    }
    const auto row =
        in.active ? std::find(in.laps.begin(), in.laps.end(), *in.active) : in.laps.end();
    if (row == in.laps.end())
        return decision;
    const float margin =
        std::max(0.0F, std::min(follow_margin_rem * in.rem, (in.viewport - h) / 2.0F));
    const float top = static_cast<float>(row - in.laps.begin()) * h;
    float offset = std::min(std::max(in.offset, top + h + margin - in.viewport), top - margin);
    offset = std::clamp(offset, 0.0F, decision.overflows ? overflow : 0.0F);
    decision.scroll_to = offset;
    return decision;
}

}  // namespace kelvanor::desk
