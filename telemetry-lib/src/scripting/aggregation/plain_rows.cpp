// The rows of an aggregation range that run in blocks: the range's own
// bookkeeping as single pushes do it, and the script code that turns a row
// back into the record on_sample receives.
#include "scripting/aggregation/plain_rows.hpp"

#include <cmath>
#include <limits>

#include "scripting/session/sample_block.hpp"

namespace kelvanor::telemetry::scripting::aggregation_detail {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::vector<std::span<const double>> PlainRows::columns() const {
    std::vector<std::span<const double>> out = {time, value, dt, previous};
    for (const auto& column : channels)
        out.emplace_back(column);
    return out;
}

void PlainRows::clear() {
    time.clear();
    value.clear();
    dt.clear();
    previous.clear();
    for (auto& column : channels)
        column.clear();
}

std::size_t take_plain_rows(AggregationRange& range, std::span<const TimedSample> samples,
                            std::size_t from, const ChannelSamples& channels,
                            const std::vector<std::string>& channel_names, bool calls_on_gap,
                            std::size_t most, PlainRows& rows) {
    rows.channels.resize(channel_names.size());
    std::vector<double> values(channel_names.size());
    std::size_t i = from;
    for (; i < samples.size() && rows.size() < most; ++i) {
        const TimedSample& sample = samples[i];
        if (!std::isfinite(sample.time))
            continue;
        if (!sample.value || !std::isfinite(*sample.value)) {
            if (range.has_last)
                range.gap_pending = true;
            range.has_previous = false;
            continue;
        }
        if (range.has_last && !(sample.time > range.last_time))
            continue;
        if (range.gap_pending && calls_on_gap)
            break;
        bool nan_channel = false;
        for (std::size_t c = 0; c < channel_names.size(); ++c) {
            auto value = channel_value_at_time(channels, channel_names[c], sample.time);
            nan_channel = nan_channel || (value && std::isnan(*value));
            values[c] = value ? *value : kNone;
        }
        if (nan_channel)
            break;
        range.gap_pending = false;
        rows.time.push_back(sample.time);
        rows.value.push_back(*sample.value);
        rows.dt.push_back(range.has_previous ? sample.time - range.previous_time : kNone);
        rows.previous.push_back(range.has_previous ? range.previous_value : kNone);
        for (std::size_t c = 0; c < channel_names.size(); ++c)
            rows.channels[c].push_back(values[c]);
        range.take_sample(sample.time, *sample.value);
    }
    return i;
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
