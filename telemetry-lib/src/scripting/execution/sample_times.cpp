/*
 * Keeps a growing list of times that either reads the first count_ entries of a shared column or
 * owns a buffer that copies may share. Appending a time of its own ends the use of the column,
 * after the times so far are copied over.
 */
#include "telemetry-lib/scripting/execution/sample_times.hpp"

#include <algorithm>

namespace kelvanor::telemetry::scripting {

void SampleTimes::share(std::shared_ptr<const std::vector<double>> column) {
    if (empty())
        column_ = std::move(column);
}

void SampleTimes::push_own(double time) {
    // In place only at the buffer's end: a copy's later times go to storage of its own.
    if (!own_ || own_->used != count_ || count_ == own_->capacity)
        move_to_own(std::max({reserve_, count_ + 1, 2 * count_}));
    own_->data[count_] = time;
    own_->used = ++count_;
}

// Without a buffer to extend, the count is only remembered, and the next move in push_own
// allocates for it.
void SampleTimes::reserve(std::size_t count) {
    reserve_ = std::max(reserve_, count);
    if (!column_ && own_ && own_->used == count_ && count > own_->capacity)
        move_to_own(std::max(count, 2 * own_->capacity));
}

std::span<const double> SampleTimes::span() const {
    if (column_)
        return std::span<const double>(column_->data(), count_);
    if (own_)
        return std::span<const double>(own_->data.get(), count_);
    return {};
}

void SampleTimes::move_to_own(std::size_t capacity) {
    auto buffer = std::make_shared<Buffer>();
    buffer->data = std::make_unique_for_overwrite<double[]>(capacity);
    buffer->capacity = capacity;
    // Taken before own_ and column_ change, since it points into the storage they hold.
    std::span<const double> current = span();
    std::copy(current.begin(), current.end(), buffer->data.get());
    buffer->used = count_;
    own_ = std::move(buffer);
    column_.reset();
}

}  // namespace kelvanor::telemetry::scripting
