#pragma once
// Small chunks built in code: each sample is (position, value), either of which may be absent.

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "kelvanor-desk-model/traces/series_chunk.hpp"

namespace kelvanor::desk::traces::test {

struct Sample {
    std::optional<double> x;
    std::optional<double> y;
    std::uint8_t discontinuity = 0;
};

// A chunk of the samples starting at sample number `first`; with records, every sample gets a
// readout (x = its number) and a statistic record (x = its position).
inline SeriesChunk chunk_of(const std::vector<Sample>& samples, std::uint64_t first = 0,
                            bool records = false) {
    SeriesChunk chunk;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        chunk.positions.push_back(samples[i].x);
        chunk.values.push_back(samples[i].y);
        chunk.discontinuities.push_back(samples[i].discontinuity);
        if (records) {
            chunk.readouts.push_back({first + i, static_cast<double>(first + i), samples[i].y});
            if (samples[i].x)
                chunk.statistic_samples.push_back({first + i, *samples[i].x, samples[i].y});
        }
    }
    return chunk;
}

// The samples [from, to) of a chunk, renumbered to start at `from`.
inline SeriesChunk slice_of(const SeriesChunk& whole, std::uint64_t from, std::uint64_t to) {
    SeriesChunk part;
    part.positions.assign(whole.positions.begin() + from, whole.positions.begin() + to);
    part.values.assign(whole.values.begin() + from, whole.values.begin() + to);
    part.discontinuities.assign(whole.discontinuities.begin() + from,
                                whole.discontinuities.begin() + to);
    for (const auto& r : whole.readouts)
        if (r.sample_number >= from && r.sample_number < to)
            part.readouts.push_back(r);
    for (const auto& s : whole.statistic_samples)
        if (s.sample_number >= from && s.sample_number < to)
            part.statistic_samples.push_back(s);
    return part;
}

// A noisy wave with gaps, missing positions, repeated positions, NaNs and discontinuities.
inline std::vector<Sample> rough_samples(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Sample> samples;
    double x = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = unit(random);
        x += r < 0.02 ? 0.0 : 0.5 + unit(random);
        Sample s{x, std::sin(x / 7.0) * 10.0 + unit(random) - 0.3};
        if (r > 0.97)
            s.y.reset();
        else if (r > 0.96)
            s.x.reset();
        else if (r > 0.955)
            s.y = std::nan("");
        if (unit(random) < 0.01)
            s.discontinuity = 1;
        samples.push_back(s);
    }
    return samples;
}

}  // namespace kelvanor::desk::traces::test
