/*
 * Serves input values to a pass from a window of rows that is reloaded as the pass moves on.
 * Channels are first mapped to sources by window_source; seek then fills one column per source,
 * and value reads from those columns without touching the file. Time is the exception, kept once
 * in times_ for whichever inputs ask for it. A row or reading that is absent comes back as
 * nothing.
 */
#include "scripting/execution/input_row_window.hpp"

#include <algorithm>
#include <limits>

namespace kelvanor::telemetry::scripting {
namespace {

InputRowWindow::Source recorded_source(std::optional<ChannelName> name) {
    InputRowWindow::Source source;
    source.recorded = std::move(name);
    return source;
}

InputRowWindow::Source time_source() {
    InputRowWindow::Source source;
    source.time = true;
    return source;
}

InputRowWindow::Source per_row_source(ComputedChannel channel) {
    InputRowWindow::Source source;
    source.per_row = channel;
    return source;
}

}  // namespace

// The outing and its first part's file are held by reference, so the outing must outlive the
// window.
InputRowWindow::InputRowWindow(const OutingView& outing, std::vector<Source> sources,
                               std::size_t row_limit)
    : outing_(outing),
      file_(outing.parts().front().file),
      sources_(std::move(sources)),
      values_(sources_.size()),
      row_limit_(row_limit) {}

void InputRowWindow::seek(std::size_t row) {
    // Moving backwards out of the window reloads too, so rows are cheapest to visit in ascending
    // order.
    if (start_ <= row && row < end_)
        return;
    for (Column& column : values_)
        column.clear();
    times_.clear();
    start_ = row;
    // Capping the step by the room left keeps row + step from overflowing. With a limit of 2500,
    // seek(2048) gives rows 2048 to 2499.
    std::size_t room = std::numeric_limits<std::size_t>::max() - row;
    end_ = std::min(row_limit_, row + std::min(room, kInputWindowRows));
    // A row at or past the limit leaves an empty window. The readers below rely on this return,
    // since end_ - start_ would wrap around for them.
    if (start_ >= end_)
        return;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const Source& source = sources_[i];
        if (source.time)
            times_ = file_.timestamps_in(start_, end_).value_or(std::vector<double>{});
        else if (source.recorded)
            read_recorded(*source.recorded, values_[i]);
        else if (source.per_row)
            read_per_row(*source.per_row, values_[i]);
        else if (source.whole)
            read_whole(*source.whole, values_[i]);
    }
}

void InputRowWindow::read_recorded(const ChannelName& name, Column& column) const {
    auto read = file_.channel_values_in(name, start_, end_ - 1);
    // The column gets its full length before any value is copied, so a failed or short read leaves
    // the remaining rows empty instead of shifting or dropping them.
    column.assign(end_ - start_, std::nullopt);
    std::size_t count = read ? std::min<std::size_t>(column.size(), read->size()) : 0;
    for (std::size_t k = 0; k < count; ++k)
        column[k] = read->value_as_float(k);
}

void InputRowWindow::read_per_row(ComputedChannel channel, Column& column) const {
    column.assign(end_ - start_, std::nullopt);
    for (std::size_t k = 0; k < column.size(); ++k) {
        std::size_t row = start_ + k;
        switch (channel) {
            case ComputedChannel::TrackDistance:
                column[k] = outing_.track_distance(row);
                break;
            case ComputedChannel::DistanceTraveled:
                column[k] = outing_.distance_traveled(row);
                break;
            case ComputedChannel::ElapsedTime:
                column[k] = outing_.elapsed_time(row);
                break;
            // Must cover the same channels as computed_per_row: one accepted there but without a
            // case here would read as empty on every row.
            default:
                break;
        }
    }
}

void InputRowWindow::read_whole(const Column& whole, Column& column) const {
    column.assign(end_ - start_, std::nullopt);
    // The whole column may be shorter than the window; rows past its end stay empty.
    std::size_t stop = std::min(end_, whole.size());
    for (std::size_t row = start_; row < stop; ++row)
        column[row - start_] = whole[row];
}

std::optional<double> InputRowWindow::value(std::size_t input, std::size_t row) const {
    if (row < start_ || row >= end_)
        return std::nullopt;
    // Columns are indexed from the window's start: with start_ at 2048, row 2050 is element 2.
    std::size_t k = row - start_;
    if (sources_[input].time)
        return k < times_.size() ? std::optional(times_[k]) : std::nullopt;
    const Column& column = values_[input];
    return k < column.size() ? column[k] : std::nullopt;
}

bool computed_per_row(ComputedChannel channel) {
    return channel == ComputedChannel::TrackDistance ||
           channel == ComputedChannel::DistanceTraveled || channel == ComputedChannel::ElapsedTime;
}

InputRowWindow::Source window_source(const Channel& channel, const OutingView& outing) {
    if (const ChannelName* recorded = channel.extra())
        return recorded_source(*recorded);
    if (const MandatoryChannel* role = channel.mandatory())
        return recorded_source(outing.mandatory_channel(*role));
    if (const ComputedChannel* computed = channel.computed()) {
        if (computed_per_row(*computed))
            return per_row_source(*computed);
        // Such a channel depends on other rows, so it gets no source here; the caller can supply a
        // precomputed column through whole.
        return {};
    }
    if (const BaseChannel* base = channel.base()) {
        MandatoryChannelNames names = outing.mandatory_channel_names();
        switch (*base) {
            case BaseChannel::Time:
                return time_source();
            case BaseChannel::Speed:
                return recorded_source(names.speed());
            case BaseChannel::Heading:
                return recorded_source(names.heading());
            case BaseChannel::Latitude:
                return recorded_source(names.latitude());
            case BaseChannel::Longitude:
                return recorded_source(names.longitude());
        }
    }
    return {};
}

}  // namespace kelvanor::telemetry::scripting
