#pragma once
// What a lap series is fed with: one chunk of consecutive samples of a lap, as the series
// computation or a live update builds it.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kelvanor::desk::traces {

// A readout or statistic record of one sample.
struct KeyedSample {
    std::uint64_t sample_number = 0;
    double x = 0.0;
    std::optional<double> value;
};

// A readout as the views read it: its lap position and value.
struct ReadoutValue {
    double x = 0.0;
    std::optional<double> value;
    friend bool operator==(const ReadoutValue&, const ReadoutValue&) = default;
};

struct SeriesChunk {
    std::vector<std::optional<double>> positions;  // axis values, one per sample
    std::vector<std::optional<double>> values;     // display-unit values, same length
    std::vector<KeyedSample> readouts;
    std::vector<KeyedSample> statistic_samples;
    // One flag per sample (1: a discontinuity of the recording); may be shorter, missing count 0.
    std::vector<std::uint8_t> discontinuities;
};

using SeriesPoint = std::pair<double, double>;  // (x, y)

// What a splice took out of a series and what it put in from the cut on.
struct SplicedTail {
    std::vector<SeriesPoint> removed_points;
    std::vector<SeriesPoint> appended_points;
    std::vector<ReadoutValue> removed_statistics;
    std::vector<ReadoutValue> appended_statistics;
    // The last kept statistic record's (x, value), when both are finite.
    std::optional<SeriesPoint> last_kept_statistic;
};

}  // namespace kelvanor::desk::traces
