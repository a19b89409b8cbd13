#include "scripting/execution/input_row_window.hpp"

#include <algorithm>
#include <limits>

namespace kelvanor::telemetry::scripting {

InputRowWindow::InputRowWindow(const TelemetryFile& file, std::vector<Source> sources,
                               std::size_t row_limit)
    : file_(file), sources_(std::move(sources)), values_(sources_.size()), row_limit_(row_limit) {}

void InputRowWindow::seek(std::size_t row) {
    if (start_ <= row && row < end_)
        return;
    for (Column& column : values_)
        column.clear();
    times_.clear();
    start_ = row;
    std::size_t room = std::numeric_limits<std::size_t>::max() - row;
    end_ = std::min(row_limit_, row + std::min(room, kInputWindowRows));
    if (start_ >= end_)
        return;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const Source& source = sources_[i];
        if (source.time) {
            times_ = file_.timestamps_in(start_, end_).value_or(std::vector<double>{});
        } else if (source.recorded) {
            auto read = file_.channel_values_in(*source.recorded, start_, end_ - 1);
            Column& column = values_[i];
            column.assign(end_ - start_, std::nullopt);
            std::size_t count = read ? std::min<std::size_t>(column.size(), read->size()) : 0;
            for (std::size_t k = 0; k < count; ++k)
                column[k] = read->value_as_float(k);
        }
    }
}

std::optional<double> InputRowWindow::value(std::size_t input, std::size_t row) const {
    if (row < start_ || row >= end_)
        return std::nullopt;
    std::size_t k = row - start_;
    if (sources_[input].time)
        return k < times_.size() ? std::optional(times_[k]) : std::nullopt;
    const Column& column = values_[input];
    return k < column.size() ? column[k] : std::nullopt;
}

InputRowWindow::Source window_source(const Channel& channel, const OutingView& outing) {
    if (const ChannelName* recorded = channel.extra())
        return {*recorded, false};
    if (const MandatoryChannel* role = channel.mandatory())
        return {outing.mandatory_channel(*role), false};
    if (const BaseChannel* base = channel.base()) {
        MandatoryChannelNames names = outing.mandatory_channel_names();
        switch (*base) {
            case BaseChannel::Time:
                return {std::nullopt, true};
            case BaseChannel::Speed:
                return {names.speed(), false};
            case BaseChannel::Heading:
                return {names.heading(), false};
            case BaseChannel::Latitude:
                return {names.latitude(), false};
            case BaseChannel::Longitude:
                return {names.longitude(), false};
        }
    }
    return {};
}

}  // namespace kelvanor::telemetry::scripting
