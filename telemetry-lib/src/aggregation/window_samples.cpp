/*
 * Cuts a time-ordered run of samples to the span from start to end, interpolating a sample at an
 * edge that lies between two samples with values. Nothing is extrapolated, so an edge outside the
 * recorded times adds no sample.
 */
#include "telemetry-lib/aggregation/window_samples.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::telemetry {
namespace {

// Samples without a finite time are dropped, as they would upset the search by time. Those with a
// non-finite value stay as empty samples, so that no line is drawn across them.
std::vector<TimedSample> normalised(std::span<const TimedSample> samples) {
    std::vector<TimedSample> out;
    out.reserve(samples.size());
    for (const auto& s : samples) {
        if (!std::isfinite(s.time))
            continue;
        TimedSample copy{s.time, std::nullopt};
        if (s.value && std::isfinite(*s.value))
            copy.value = s.value;
        out.push_back(copy);
    }
    return out;
}

// The sample at `edge`: the one at exactly that time, or the line between the
// samples around it when both have values.
void push_edge(const std::vector<TimedSample>& samples, double edge,
               std::vector<TimedSample>& out) {
    auto it = std::lower_bound(samples.begin(), samples.end(), edge,
                               [](const TimedSample& s, double t) { return s.time < t; });
    if (it == samples.end())
        return;
    if (it->time == edge) {
        if (it->value)
            out.push_back({edge, it->value});
        return;
    }
    if (it == samples.begin())
        return;
    const TimedSample& before = *(it - 1);
    if (!before.value || !it->value)
        return;
    double va = *before.value;
    double vb = *it->value;
    // The search puts before.time below the edge and it->time above it, so the divisor is
    // positive. With 10 at 1 s and 20 at 3 s, edge 2 gives 10 + 10 * 1 / 2 = 15.
    out.push_back({edge, va + (vb - va) * (edge - before.time) / (it->time - before.time)});
}

}  // namespace

std::vector<TimedSample> window_samples(std::span<const TimedSample> samples, double start,
                                        double end) {
    if (!std::isfinite(start) || !std::isfinite(end) || start > end)
        return {};
    std::vector<TimedSample> clean = normalised(samples);
    if (std::none_of(clean.begin(), clean.end(), [](const TimedSample& s) { return s.value; }))
        return {};
    std::vector<TimedSample> out;
    push_edge(clean, start, out);
    for (const auto& s : clean) {
        // Both edges are excluded because push_edge adds them; including them would duplicate
        // samples.
        if (s.time > start && s.time < end)
            out.push_back(s);
    }
    if (start < end)
        push_edge(clean, end, out);
    return out;
}

}  // namespace kelvanor::telemetry
