/*
 * Builds a chart with one point per lap for each channel, and fits its lap axis. Within a group,
 * laps become keys, keys become slots, and the slots give the x of the group's series. Each axis
 * gathers its own value range, while the x range and tick labels are shared by all groups.
 */
#include "kelvanor-desk/widgets/stint/stint_per_lap.hpp"

#include <cmath>
#include <limits>

namespace kelvanor::desk {

namespace {

constexpr double minimum_half_span = 0.5;

struct LapKey {
    bool numbered = false;
    std::uint64_t number = 0;
    bool complete = false;
};

// An optimal lap gets no number but counts as complete. The flag is tested before the lap's own
// type, so it wins even for a regular lap.
LapKey lap_key_of(const StintLapRef& ref) {
    if (!ref.lap)
        return {};
    if (ref.optimal)
        return {.numbered = false, .number = 0, .complete = true};
    const telemetry::LapType type = ref.lap->lap_type();
    return {.numbered = type.is_regular(),
            .number = type.number,
            .complete = type.is_regular() || type.kind == telemetry::LapKind::OptimalLap};
}

void widen(std::optional<StintRange>& range, double value) {
    if (!std::isfinite(value))
        return;
    if (!range)
        range = StintRange{value, value};
    range->first = std::min(range->first, value);
    range->second = std::max(range->second, value);
}

}  // namespace

StintPerLapChart build_per_lap_chart(const std::vector<StintLapGroup>& groups,
                                     const std::vector<std::size_t>& channels,
                                     const StintLapValue& value) {
    StintPerLapChart chart;
    chart.axis_data.resize(channels.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::vector<LapKey> keys;
        std::vector<StintSlotInput> numbers;
        for (const StintLapRef& ref : groups[g]) {
            keys.push_back(lap_key_of(ref));
            numbers.push_back(keys.back().numbered ? std::optional(keys.back().number)
                                                   : std::nullopt);
        }
        const auto slots = assign_lap_slots(numbers);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const auto slot = static_cast<std::int64_t>(slots[i]);
            // A numbered lap overwrites a dash, but a dash never replaces a number. The label of a
            // slot shared by several groups therefore does not depend on their order.
            if (keys[i].numbered)
                chart.tick_labels[slot] = std::to_string(slot);
            else
                chart.tick_labels.try_emplace(slot, stint_dash_label);
        }
        for (std::size_t a = 0; a < channels.size(); ++a) {
            for (std::size_t c = 0; c < channels[a]; ++c) {
                StintPerLapSeries series{
                    .group = g, .axis = a, .channel = c, .points = {}, .line = {}};
                for (std::size_t i = 0; i < groups[g].size(); ++i) {
                    const auto v = value(a, c, groups[g][i]);
                    const auto x = static_cast<double>(slots[i]);
                    // The line keeps an entry for every lap so that a missing value breaks it,
                    // while `points` skips the lap. Values 5, none, 7 give points with `lap_index`
                    // 0 and 2, but three line entries.
                    if (!v || !std::isfinite(*v)) {
                        series.line.push_back({NAN, NAN});
                        continue;
                    }
                    series.points.push_back({.lap_index = i,
                                             .x = x,
                                             .value = *v,
                                             .partial = !(keys[i].numbered && keys[i].complete)});
                    series.line.push_back({x, *v});
                    widen(chart.x_range, x);
                    widen(chart.axis_data[a], *v);
                }
                chart.series.push_back(std::move(series));
            }
        }
    }
    return chart;
}

StintRange widen_per_lap_range(StintRange range, float width_px, float inset_px) {
    const double available = static_cast<double>(width_px) - 2.0 * inset_px;
    const double span = range.second - range.first;
    // The margin is `inset_px` measured on the widened scale: 1 to 11 over 120 px with an inset of
    // 10 gives 0 to 12, or 10 px per lap.
    if (available > 0.0 && span > 0.0) {
        const double margin = inset_px * span / available;
        return {range.first - margin, range.second + margin};
    }
    // With no span or no room, the range is centred instead: a single lap at 3 gives 2.5 to 3.5.
    const double middle = (range.first + range.second) / 2.0;
    const double half = std::max(span / 2.0, minimum_half_span);
    return {middle - half, middle + half};
}

double lap_tick_step(StintRange range) {
    const double span = range.second - range.first;
    if (!std::isfinite(span) || span == 0.0)
        return 1.0;
    // The step is the power of ten at or below half the span, but at least one lap: span 30 gives
    // 10, span 8 gives 1.
    const double p = std::pow(10.0, std::floor(std::log10(span * 0.5)));
    return std::isfinite(p) && p > 0.0 ? std::max(p, 1.0) : 1.0;
}

}  // namespace kelvanor::desk
