#include "telemetry-lib/scripting/execution/sample_times.hpp"

#include <algorithm>

namespace kelvanor::telemetry::scripting {

void SampleTimes::share(std::shared_ptr<const std::vector<double>> column) {
    if (empty())
        column_ = std::move(column);
}

void SampleTimes::push_own(double time) {
    if (column_)
        copy_shared();
    own_.push_back(time);
}

void SampleTimes::reserve(std::size_t count) {
    if (column_)
        reserve_ = std::max(reserve_, count);
    else if (count > own_.capacity())
        own_.reserve(std::max(count, 2 * own_.capacity()));
}

std::span<const double> SampleTimes::span() const {
    if (column_)
        return std::span<const double>(column_->data(), count_);
    return own_;
}

void SampleTimes::copy_shared() {
    own_.reserve(std::max(reserve_, count_ + 1));
    own_.assign(column_->begin(), column_->begin() + static_cast<std::ptrdiff_t>(count_));
    column_.reset();
    count_ = 0;
}

}  // namespace kelvanor::telemetry::scripting
