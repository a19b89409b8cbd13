/*
 * Answers a script's reads of predefined values for one sample: time and distance come from the
 * sample itself, other names resolve to a channel of the outing. Base and mandatory channels are
 * read by the outing's row number, computed ones by the row's position within its lap. A missing
 * or non-finite value comes back as nullopt, and an error arises only when the computed store
 * fails.
 */
#include "telemetry-lib/scripting/predefined/predefined_lookup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::telemetry::scripting {
namespace {

std::optional<double> finite_or_nil(std::optional<double> value) {
    if (value && std::isfinite(*value))
        return value;
    return std::nullopt;
}

std::uint64_t saturated_row(double value) {
    // The negated test also catches NaN, for which value <= 0.0 would be false.
    if (!(value > 0.0))
        return 0;
    // The literal rounds to 2^64 as a double, the first value the cast below cannot hold.
    if (value >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

}  // namespace

// Zero-based position of the row among the lap's rows, clamped to the lap. With bounds 10.4 and
// 20.7 first is 11 and end is 21, so row 15 gives 4, row 5 gives 0 and row 100 gives 10.
std::uint64_t position_in_lap(std::uint64_t row, double first_row, double last_row) {
    std::uint64_t first = saturated_row(std::ceil(first_row));
    std::uint64_t end = saturated_row(std::floor(last_row));
    if (end < std::numeric_limits<std::uint64_t>::max())
        ++end;
    std::uint64_t clamped = std::min(end, std::max(row, first));
    // When the bounds enclose no row, end can lie below first; the inner min then gives 0 instead
    // of wrapping.
    return clamped - std::min(clamped, first);
}

OutingPredefinedLookup::OutingPredefinedLookup(const OutingView& outing, ComputedInputStore* store)
    : outing_(outing), store_(store), names_(outing.mandatory_channel_names()) {}

std::expected<std::optional<double>, std::string> OutingPredefinedLookup::lookup(
    const PredefinedContext& sample, std::string_view name) {
    if (name == "time")
        return finite_or_nil(sample.time);
    if (name == "distance")
        return finite_or_nil(sample.distance);
    std::optional<Channel> channel = Channel::from_predefined_name(name, names_);
    if (!channel)
        return std::nullopt;
    std::size_t row = static_cast<std::size_t>(sample.row);
    if (const BaseChannel* base = channel->base())
        return finite_or_nil(outing_.base_value(*base, row));
    if (const MandatoryChannel* role = channel->mandatory())
        return finite_or_nil(mandatory_value(sample, *role));
    if (channel->computed())
        return computed_value(sample, name);
    return std::nullopt;
}

std::optional<double> OutingPredefinedLookup::mandatory_value(const PredefinedContext& sample,
                                                              MandatoryChannel role) {
    auto cached = recorded_.find(role);
    if (cached == recorded_.end()) {
        Column column;
        // A role with no recorded channel still caches an empty column, so it is not looked up
        // again for the next sample.
        if (std::optional<ChannelName> recorded = outing_.mandatory_channel(role))
            column = outing_.recorded_values(*recorded);
        cached = recorded_.emplace(role, std::move(column)).first;
    }
    const Column& column = cached->second;
    if (sample.row >= column.size())
        return std::nullopt;
    return column[static_cast<std::size_t>(sample.row)];
}

std::expected<std::optional<double>, std::string> OutingPredefinedLookup::computed_value(
    const PredefinedContext& sample, std::string_view name) {
    if (!store_)
        return std::nullopt;
    // The lap's row count: the position of a row past its end.
    std::uint64_t row_count = position_in_lap(std::numeric_limits<std::uint64_t>::max(),
                                              sample.lap_first_row, sample.lap_last_row);
    auto values = store_->values(sample.lap_key, name, static_cast<std::size_t>(row_count));
    if (!values)
        return std::unexpected(values.error().fmt());
    std::uint64_t position = position_in_lap(sample.row, sample.lap_first_row, sample.lap_last_row);
    const Column& column = **values;
    // A row past the lap's end has position row_count, which is out of range when the column holds
    // one value per lap row.
    if (position >= column.size())
        return std::nullopt;
    return finite_or_nil(column[static_cast<std::size_t>(position)]);
}

// Drops the error text: a failed lookup reads as nullopt here, the same as an absent value.
std::optional<double> SamplePredefined::value(std::string_view name) {
    auto found = lookup(name);
    return found ? *found : std::nullopt;
}

std::expected<std::optional<double>, std::string> SamplePredefined::lookup(std::string_view name) {
    if (!slot_ || !*slot_)
        return std::nullopt;
    return (*slot_)->lookup(context_, name);
}

}  // namespace kelvanor::telemetry::scripting
