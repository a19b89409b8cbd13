#pragma once
// An axis's part of the plot legend or of the values pane: the entries of its shown traces, in
// order, under the axis's name. A trace that has nothing to show ends the section there, so an
// axis never lists the later traces' rows without the earlier ones that belong above them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

template <class Entry>
struct AxisSection {
    std::vector<Entry> entries;
    std::string name;
};

// Where the values pane reads its values: under the pointer while it hovers, else at the cursor.
struct ValuesPosition {
    double x = 0;
    bool hovering = false;
};

inline std::optional<ValuesPosition> values_position(std::optional<double> hover,
                                                     std::optional<double> cursor) {
    if (hover)
        return ValuesPosition{.x = *hover, .hovering = true};
    if (cursor)
        return ValuesPosition{.x = *cursor, .hovering = false};
    return std::nullopt;
}

template <class Trace, class Entry>
using TraceEntries = std::function<std::optional<std::vector<Entry>>(const Trace&)>;

// `entries_of` gives one trace's per-lap legend entries, or nothing.
template <class Trace, class Entry>
std::optional<AxisSection<Entry>> axis_legend_section(
    const std::string& name, const std::vector<Trace>& traces,
    const std::function<bool(const Trace&)>& shown, const TraceEntries<Trace, Entry>& entries_of) {
    std::vector<Entry> gathered;
    for (const Trace& trace : traces) {
        if (!shown(trace))
            continue;
        std::optional<std::vector<Entry>> entries = entries_of(trace);
        if (!entries || entries->empty())
            break;
        for (Entry& entry : *entries)
            gathered.push_back(std::move(entry));
    }
    if (gathered.empty())
        return std::nullopt;
    return AxisSection<Entry>{.entries = std::move(gathered), .name = name};
}

// `values_at` reads one trace's per-lap values at the position.
template <class Trace, class Entry>
std::optional<AxisSection<Entry>> axis_values_section(
    const std::string& name, const std::vector<Trace>& traces,
    const std::function<bool(const Trace&)>& shown, ValuesPosition position,
    const std::function<std::optional<std::vector<Entry>>(const Trace&, ValuesPosition)>&
        values_at) {
    const TraceEntries<Trace, Entry> at_position = [&](const Trace& trace) {
        return values_at(trace, position);
    };
    return axis_legend_section(name, traces, shown, at_position);
}

}  // namespace kelvanor::desk
