#pragma once
// The standard fields of a channel in a settings form, appended to a section in a fixed order
// with fixed labels: the channel (unless the panel offers no other), its display unit, its
// smoothing and, for a math channel, its arguments; and the metric column form of the lap tables,
// which adds the column's name, its aggregations and which direction counts as better. The rows
// join the section's pending rows, so they share one card with the rows before and after them.

#include "kelvanor-desk/components/settings_form/section.hpp"

#include <optional>
#include <vector>

namespace kelvanor::desk::settings_form {

// The controls, prepared by the panel that owns their state.
struct ChannelFieldSet {
    kui::AnyElement channel_select;
    kui::AnyElement display_unit;  // a select whose empty choice reads "Use global"
    kui::AnyElement smoothness;    // a slider
    std::optional<kui::AnyElement> arguments = std::nullopt;
};

struct MetricColumnFields {
    ChannelFieldSet channel;
    std::vector<kui::AnyElement> extra_rows;
    kui::AnyElement column_name;
    kui::SharedString aggregation_label;  // "Aggregations" or "Aggregation"
    kui::AnyElement aggregation;          // placed as it is, without a control slot
    kui::AnyElement better;               // a select whose empty choice reads "No coloring"
};

inline constexpr const char* use_global_unit_text = "Use global";
inline constexpr const char* no_coloring_text = "No coloring";

// "Channel" (the label given), "Display unit", "Smoothness", then "Channel arguments" when the
// set has an arguments editor.
Section channel_fields(Section section, ChannelFieldSet set, kui::SharedString channel_label);

// "Display unit", "Smoothness", then "Channel arguments" when present: the fields of a channel
// the panel shows without offering another (the set's channel select is left out).
Section channel_setting_fields(Section section, ChannelFieldSet set);

// "Channel", "Column name", the aggregation row, "Better", "Display unit", "Smoothness",
// "Channel arguments" when present, then the panel's extra rows.
Section metric_column_fields(Section section, MetricColumnFields fields);

}  // namespace kelvanor::desk::settings_form
