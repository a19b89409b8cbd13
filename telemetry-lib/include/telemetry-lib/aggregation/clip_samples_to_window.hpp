#pragma once
// The part of a series a time window holds, as an aggregation over that window sees it: the
// samples strictly inside (start, end), and at each edge the series' own sample when one lies on
// it, else a sample on the line between the two around the edge when both carry values. Nothing
// when start > end or a bound is not finite. Written for any sample of a time (or lap time)
// member and an optional value, so the lap table's statistic samples clip as scripts' samples do.

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace kelvanor::telemetry {

namespace clip_detail {

// The sample at `edge`, when the series has or implies one.
template <class Sample>
std::optional<Sample> edge_sample(std::span<const Sample> samples, double Sample::*time,
                                  double edge) {
    const auto at = std::lower_bound(samples.begin(), samples.end(), edge,
                                     [time](const Sample& s, double t) { return s.*time < t; });
    if (at != samples.end() && (*at).*time == edge)
        return *at;
    if (at == samples.begin() || at == samples.end())
        return std::nullopt;
    const Sample& before = *(at - 1);
    if (!before.value || !at->value)
        return std::nullopt;
    const double share = (edge - before.*time) / ((*at).*time - before.*time);
    Sample interpolated{};
    interpolated.*time = edge;
    interpolated.value = *before.value + (*at->value - *before.value) * share;
    return interpolated;
}

}  // namespace clip_detail

// A window's part of a series without a copy: its edge samples and the samples between them.
template <class Sample>
struct WindowPart {
    std::optional<Sample> start_edge{};
    std::span<const Sample> inside{};
    std::optional<Sample> end_edge{};

    template <class Visit>
    void for_each(Visit&& visit) const {
        if (start_edge)
            visit(*start_edge);
        for (const Sample& sample : inside)
            visit(sample);
        if (end_edge)
            visit(*end_edge);
    }
};

// The part of `samples` (in time order) that the window holds.
template <class Sample>
WindowPart<Sample> window_part(std::span<const Sample> samples, double Sample::*time, double start,
                               double end) {
    if (!std::isfinite(start) || !std::isfinite(end) || start > end)
        return {};
    WindowPart<Sample> part{.start_edge = clip_detail::edge_sample(samples, time, start)};
    if (start == end)
        return part;
    const auto inside = std::upper_bound(samples.begin(), samples.end(), start,
                                         [time](double t, const Sample& s) { return t < s.*time; });
    const auto past = std::lower_bound(inside, samples.end(), end,
                                       [time](const Sample& s, double t) { return s.*time < t; });
    part.inside = {inside, past};
    part.end_edge = clip_detail::edge_sample(samples, time, end);
    return part;
}

// Writes the clipped samples of `samples` (in time order) into `out`, which is cleared first.
template <class Sample>
void clip_samples_to_window(std::span<const Sample> samples, double Sample::*time, double start,
                            double end, std::vector<Sample>& out) {
    out.clear();
    window_part(samples, time, start, end).for_each([&out](const Sample& s) { out.push_back(s); });
}

}  // namespace kelvanor::telemetry
