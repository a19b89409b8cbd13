#pragma once
// A scatter pairs each of its axis settings, in order, with the next of its current traces; an
// axis past the last trace gets a new trace made from default channel settings (a new random
// identity, point radius 1.5). Each row starts with two empty caches of its own.

#include <array>
#include <functional>
#include <vector>

#include "kelvanor-application/records/plot/axis_records.hpp"

namespace kelvanor::desk {

template <class Setting, class Trace, class Cache>
struct ScatterAxisRow {
    Setting setting;
    Trace trace;
    std::array<Cache, 2> caches{};
};

using NewScatterTrace = application::records::plot::PersistedTelemetryPlotChannel;

template <class Setting, class Trace, class Cache>
std::vector<ScatterAxisRow<Setting, Trace, Cache>> build_scatter_axis_rows(
    const std::vector<Setting>& settings, std::vector<Trace> current,
    const std::function<Trace(const NewScatterTrace&)>& new_channel_trace) {
    std::vector<ScatterAxisRow<Setting, Trace, Cache>> rows;
    rows.reserve(settings.size());
    for (std::size_t i = 0; i < settings.size(); ++i) {
        Trace trace = i < current.size() ? std::move(current[i]) : new_channel_trace({});
        rows.push_back({.setting = settings[i], .trace = std::move(trace), .caches = {}});
    }
    return rows;
}

}  // namespace kelvanor::desk
