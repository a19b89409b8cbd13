#include "kelvanor-desk/plot/plot_values.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
using design::TypeRole;

// Every row of the pane is this tall, so that the lap rows line up with each other.
constexpr float row_height_rem = 20.0F / 14.0F;
constexpr float plot_padding_rem = 8.0F / 14.0F;
constexpr float unit_gap_rem = 5.0F / 14.0F;
// The advance of one character of the monospaced value font, in ems.
constexpr float mono_advance_em = 0.6F;
// Room every slot keeps from the start: a sign, three digits, a point and two decimals.
constexpr std::size_t least_value_chars = 7;

// Characters, not bytes: the texts are UTF-8.
std::size_t char_count(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

kui::Div row() {
    return kui::div()
        .flex()
        .flex_row()
        .items_center()
        .h(kui::rems(row_height_rem))
        .gap(kui::rems(plot_padding_rem))
        .whitespace_nowrap();
}

kui::Div axis_title(const PlotAxisValues& axis) {
    return row().child(design::apply_type_spec(kui::div(), TypeRole::L2)
                           .text_color(design::design_color("support"))
                           .child(kui::text(kui::SharedString(axis.title))));
}

kui::Div value_cell(const PlotValueEntry& entry, std::size_t value_chars) {
    const float char_rem =
        design::design_type_spec(TypeRole::Number).size_px / 14.0F * mono_advance_em;
    auto cell = kui::div().flex().flex_row().items_baseline().gap(kui::rems(unit_gap_rem));
    cell.child(design::apply_type_spec(kui::div(), TypeRole::Number)
                   .text_color(entry.colour)
                   .flex()
                   .justify_end()
                   .min_w(kui::rems(char_rem * static_cast<float>(value_chars)))
                   .child(kui::text(
                       kui::SharedString(entry.value.empty() ? std::string("–") : entry.value))));
    if (!entry.unit.empty())
        cell.child(design::apply_type_spec(kui::div(), TypeRole::Caption)
                       .text_color(design::design_color("muted"))
                       .child(kui::text(kui::SharedString(entry.unit))));
    return cell;
}

kui::Div lap_row(const PlotAxisValues& axis, std::size_t lap) {
    kui::Div cells = row();
    for (const PlotChannelSlot& slot : axis.channels)
        if (lap < slot.laps.size())
            cells.child(value_cell(slot.laps[lap], slot.value_chars));
    return cells;
}

// One axis: its title over its slots, one row per lap. Every row has the same height, so the
// rows of neighbouring axes line up.
kui::Div axis_group(const PlotAxisValues& axis, std::size_t laps) {
    kui::Div group = kui::div().flex().flex_col().child(axis_title(axis));
    for (std::size_t lap = 0; lap < laps; ++lap)
        group.child(lap_row(axis, lap));
    return group;
}

}  // namespace

kui::AnyElement plot_values_pane(const PlotValuesSnapshot& snapshot) {
    auto pane = kui::div()
                    .id(kui::ElementId(kui::SharedString("plot-values-pane")))
                    .flex()
                    .flex_row()
                    .flex_none()
                    .h_full()
                    .gap(kui::rems(2.0F * plot_padding_rem))
                    .px(kui::rems(plot_padding_rem))
                    .overflow_hidden();
    for (const PlotAxisValues& axis : snapshot.axes)
        pane.child(axis_group(axis, snapshot.laps.size()));
    return kui::into_any(std::move(pane));
}

void keep_widest_values(PlotValuesSnapshot& snapshot, std::vector<std::size_t>& widest) {
    std::size_t index = 0;
    for (PlotAxisValues& axis : snapshot.axes) {
        for (PlotChannelSlot& slot : axis.channels) {
            if (widest.size() <= index)
                widest.resize(index + 1, least_value_chars);
            for (const PlotValueEntry& entry : slot.laps)
                widest[index] = std::max(widest[index], char_count(entry.value));
            slot.value_chars = widest[index++];
        }
    }
}

}  // namespace kelvanor::desk
