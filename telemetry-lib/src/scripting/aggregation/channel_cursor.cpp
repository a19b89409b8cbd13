/*
 * Reads a channel's value at a given time from time-sorted samples. ChannelCursor::value_at finds
 * the index of the first sample at or after the time and passes it to channel_value_from, which
 * applies the rules for exact hits, interpolation and gaps. The cursor keeps its index and last
 * time between calls, so rising times continue the search and other times restart it.
 */
#include "scripting/aggregation/channel_cursor.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::telemetry::scripting::aggregation_detail {
namespace {

bool finite_value(const TimedSample& s) {
    return s.value && std::isfinite(*s.value);
}

bool before(const TimedSample& s, double t) {
    return s.time < t;
}

}  // namespace

std::optional<double> channel_value_from(std::span<const TimedSample> samples, std::size_t at,
                                         double time) {
    if (at >= samples.size())
        return std::nullopt;
    const TimedSample& after = samples[at];
    // An exact hit is settled before the neighbour is looked at, so a gap just before it does not
    // hide its value.
    if (after.time == time)
        return finite_value(after) ? after.value : std::nullopt;
    if (at == 0)
        return std::nullopt;
    const TimedSample& previous = samples[at - 1];
    double step = after.time - previous.time;
    // The negated comparison rejects a NaN step as well as a zero or negative one, so the division
    // below is always by a positive number.
    if (!finite_value(previous) || !finite_value(after) || !(step > 0.0))
        return std::nullopt;
    // For samples (10, 2.0) and (14, 4.0), time 11 gives fraction 0.25 and value 2.5.
    double fraction = (time - previous.time) / step;
    return *previous.value + (*after.value - *previous.value) * fraction;
}

std::size_t ChannelCursor::first_at_or_after(double time) {
    // Every sample before at_ lies before the last time read, so also before
    // a later one: the search goes on from at_, in growing steps.
    if (!has_last_ || !(time >= last_time_))
        at_ = 0;
    has_last_ = true;
    last_time_ = time;
    const std::size_t end = samples_.size();
    if (at_ >= end || !before(samples_[at_], time))
        return at_;
    std::size_t low = at_ + 1;
    std::size_t step = 1;
    // Here samples_[at_] is before time. With sample times 0 to 9 and time 6.5 from index 0, low
    // goes 1, 2, 4, 8 and the search below covers indexes 5 to 7.
    while (low < end && before(samples_[low], time)) {
        at_ = low;
        low = at_ + step;
        step *= 2;
    }
    // The last jump can pass the end of the samples.
    low = std::min(low, end);
    auto first =
        std::lower_bound(samples_.begin() + static_cast<std::ptrdiff_t>(at_ + 1),
                         samples_.begin() + static_cast<std::ptrdiff_t>(low), time, before);
    at_ = static_cast<std::size_t>(first - samples_.begin());
    return at_;
}

std::optional<double> ChannelCursor::value_at(double time) {
    return channel_value_from(samples_, first_at_or_after(time), time);
}

}  // namespace kelvanor::telemetry::scripting::aggregation_detail
