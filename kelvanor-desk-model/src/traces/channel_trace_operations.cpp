// The small operations views call on a trace besides refreshing it: fixing its lap list, setting
// its style, and asking whether anything still loads.

#include "kelvanor-desk-model/traces/channel_trace.hpp"

#include <algorithm>

namespace kelvanor::desk::traces {
namespace {

// Same laps at the same positions, each as live or recorded as before: a lap that starts or
// stops growing is followed differently (laps alone compare by identity).
bool same_laps(const std::optional<std::vector<TraceLap>>& a,
               const std::optional<std::vector<TraceLap>>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || std::ranges::equal(*a, *b, [](const TraceLap& x, const TraceLap& y) {
        return x == y && x.kind == y.kind;
    });
}

}  // namespace

void ChannelTrace::set_fixed_laps(std::optional<std::vector<TraceLap>> laps) {
    if (same_laps(fixed_laps_, laps))
        return;
    fixed_laps_ = std::move(laps);
    ++generation_;
    if (!suspended_)
        refresh_series(drawn_laps(), true);
}

void ChannelTrace::replace_fixed_laps(std::optional<std::vector<TraceLap>> laps) {
    fixed_laps_ = std::move(laps);
    ++generation_;
}

void ChannelTrace::set_style(double fill_opacity, float point_radius, LineStyle line_style,
                             bool show_value) {
    fill_opacity_ = fill_opacity;
    point_radius_ = point_radius;
    line_style_ = line_style;
    show_value_ = show_value;
}

bool ChannelTrace::any_lap_loading() {
    if (!channel_ || suspended_)
        return false;
    {
        std::lock_guard lock(shared_->in_flight_mutex);
        if (!shared_->in_flight.empty())
            return true;
    }
    for (const TraceLap& lap : drawn_laps()) {
        const LapCacheHandle cache = lap_cache(lap);
        if (cache && cache->running && !cache->result)
            return true;
    }
    return false;
}

}  // namespace kelvanor::desk::traces
