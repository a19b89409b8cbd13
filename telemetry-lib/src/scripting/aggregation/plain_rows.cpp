// The rows of an aggregation range that run in blocks: the range's own
// bookkeeping as single pushes do it, and the script code that turns a row
// back into the record on_sample receives.
#include "scripting/aggregation/plain_rows.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "scripting/session/sample_block.hpp"

namespace kelvanor::telemetry::scripting::aggregation_detail {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::vector<std::span<const double>> PlainRows::columns() const {
    std::vector<std::span<const double>> out = {
        std::span(time).first(count), std::span(value).first(count), std::span(dt).first(count),
        std::span(previous).first(count)};
    for (const auto& column : channels)
        out.push_back(std::span(column).first(count));
    return out;
}

void PlainRows::reserve(std::size_t most, std::size_t channel_count) {
    for (auto* column : {&time, &value, &dt, &previous}) {
        if (column->size() < most)
            column->resize(most);
    }
    channels.resize(channel_count);
    for (auto& column : channels) {
        if (column.size() < most)
            column.resize(most);
    }
}

namespace {

// The range's bookkeeping while a block is taken, held apart from the range so that it stays
// in registers: the column writes could otherwise reach the range, and every row would wait
// on the last row's stores.
struct RangeWalk {
    bool has_previous;
    double previous_time;
    double previous_value;
    bool has_last;
    double last_time;
    std::uint64_t sample_count;
    double covered_time;
    bool gap_pending;

    explicit RangeWalk(const AggregationRange& range)
        : has_previous(range.has_previous),
          previous_time(range.previous_time),
          previous_value(range.previous_value),
          has_last(range.has_last),
          last_time(range.last_time),
          sample_count(range.sample_count),
          covered_time(range.covered_time),
          gap_pending(range.gap_pending) {}

    void store(AggregationRange& range) const {
        range.has_previous = has_previous;
        range.previous_time = previous_time;
        range.previous_value = previous_value;
        range.has_last = has_last;
        range.last_time = last_time;
        range.sample_count = sample_count;
        range.covered_time = covered_time;
        range.gap_pending = gap_pending;
    }

    void take_sample(double time, double value) { count_range_sample(*this, time, value); }
};

// The columns a block is written into and where it stops.
struct BlockColumns {
    double* time;
    double* value;
    double* dt;
    double* previous;
    std::vector<std::vector<double>>* channels;
    std::vector<ChannelCursor>* cursors;
};

// The walk itself, compiled once for ranges without channel inputs (the common case), whose
// loop then keeps its columns and bookkeeping in registers, and once for those with some.
template <bool with_channels>
std::size_t walk_rows(RangeWalk& walk, std::span<const TimedSample> samples, std::size_t from,
                      bool calls_on_gap, std::size_t most, std::size_t& count,
                      const BlockColumns& out) {
    std::size_t i = from;
    for (; i < samples.size() && count < most; ++i) {
        const TimedSample& sample = samples[i];
        if (!std::isfinite(sample.time))
            continue;
        if (!sample.value || !std::isfinite(*sample.value)) {
            if (walk.has_last)
                walk.gap_pending = true;
            walk.has_previous = false;
            continue;
        }
        if (walk.has_last && !(sample.time > walk.last_time))
            continue;
        if (walk.gap_pending && calls_on_gap)
            break;
        if constexpr (with_channels) {
            // The channels go straight into the row's place; a row that stops here is not
            // counted, so what it wrote is never read.
            bool nan_channel = false;
            for (std::size_t c = 0; c < out.cursors->size(); ++c) {
                auto read = (*out.cursors)[c].value_at(sample.time);
                nan_channel = nan_channel || (read && std::isnan(*read));
                (*out.channels)[c][count] = read ? *read : kNone;
            }
            if (nan_channel)
                break;
        }
        walk.gap_pending = false;
        out.time[count] = sample.time;
        out.value[count] = *sample.value;
        out.dt[count] = walk.has_previous ? sample.time - walk.previous_time : kNone;
        out.previous[count] = walk.has_previous ? walk.previous_value : kNone;
        ++count;
        walk.take_sample(sample.time, *sample.value);
    }
    return i;
}

}  // namespace

std::size_t take_plain_rows(AggregationRange& range, std::span<const TimedSample> samples,
                            std::size_t from, const ChannelSamples& channels,
                            const std::vector<std::string>& channel_names, bool calls_on_gap,
                            std::size_t most, PlainRows& rows) {
    const std::size_t channel_count = channel_names.size();
    rows.reserve(most, channel_count);
    rows.cursors.resize(channel_count);
    for (std::size_t c = 0; c < channel_count; ++c) {
        auto found = channels.find(channel_names[c]);
        rows.cursors[c] = found == channels.end() ? ChannelCursor() : ChannelCursor(found->second);
    }
    RangeWalk walk(range);
    const BlockColumns out{.time = rows.time.data(),
                           .value = rows.value.data(),
                           .dt = rows.dt.data(),
                           .previous = rows.previous.data(),
                           .channels = &rows.channels,
                           .cursors = &rows.cursors};
    std::size_t count = rows.count;
    const std::size_t stop =
        channel_count == 0 ? walk_rows<false>(walk, samples, from, calls_on_gap, most, count, out)
                           : walk_rows<true>(walk, samples, from, calls_on_gap, most, count, out);
    walk.store(range);
    rows.count = count;
    return stop;
}

std::string plain_rows_driver_source(std::size_t channel_count) {
    auto [params, absent] = session_detail::row_channel_code(channel_count);
    return "local make_row, cell = ...\n"
           "return function(on_sample, state, inputs)\n"
           "    return function(t, v, dt, p" +
           params +
           ")\n"
           "        cell[1] += 1\n"
           "        if dt ~= dt then dt = nil end\n"
           "        if p ~= p then p = nil end\n" +
           absent + "        on_sample(state, make_row(t, v, dt, p" + params +
           "), inputs)\n"
           "    end\n"
           "end\n";
}

}  // namespace kelvanor::telemetry::scripting::aggregation_detail
