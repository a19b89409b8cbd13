#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "scripting/aggregation/channel_cursor.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_script.hpp"

namespace kelvanor::telemetry::scripting::aggregation_detail {

// Samples of a range that only call on_sample, as columns for the engine's
// row calls: time, value, dt and previous (NaN for none) and one column per
// declared channel (NaN for none). The columns are sized for the largest
// block once and reused: a block writes its rows in place and allocates
// nothing.
struct PlainRows {
    std::vector<double> time;
    std::vector<double> value;
    std::vector<double> dt;
    std::vector<double> previous;
    std::vector<std::vector<double>> channels;
    // One reader per declared channel, for the block being taken.
    std::vector<ChannelCursor> cursors;
    std::size_t count = 0;

    std::size_t size() const { return count; }
    std::vector<std::span<const double>> columns() const;
    // Forgets the rows and keeps the room: the next block fills the same buffers.
    void clear() { count = 0; }
    // Room for `most` rows of `channel_count` channels.
    void reserve(std::size_t most, std::size_t channel_count);
};

// Walks samples[from..] as pushing them one by one would, moving the range
// on (gaps, previous sample, covered time) and taking each sample whose only
// callback is on_sample; stops before a sample that needs on_gap or whose
// channel value is a NaN (which only a single call carries), and after
// `most` rows. Returns the index it stopped at.
std::size_t take_plain_rows(AggregationRange& range, std::span<const TimedSample> samples,
                            std::size_t from, const ChannelSamples& channels,
                            const std::vector<std::string>& channel_names, bool calls_on_gap,
                            std::size_t most, PlainRows& rows);

// The row chunk: taking (make_row, cell), it returns a function of
// (on_sample, state, inputs) that makes the row function. Each row counts its
// callback in cell[1] and calls on_sample with the record that make_row makes
// of its values (the sample's fields, then its channels) and the inputs.
std::string plain_rows_driver_source(std::size_t channel_count);

}  // namespace kelvanor::telemetry::scripting::aggregation_detail
