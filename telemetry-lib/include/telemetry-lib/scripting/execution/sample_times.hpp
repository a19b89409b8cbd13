#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace kelvanor::telemetry::scripting {

// The times of a run's samples, ascending. While they are the first times of
// the outing's own time column (no rows merged), they share that column
// instead of holding a copy; the first time that differs makes them a copy.
// A copy of the times shares their storage: times are only ever appended
// past every copy's end, so a copy handed to a reader never changes under it
// and costs no more than a handle.
class SampleTimes {
  public:
    SampleTimes() = default;
    SampleTimes(const std::vector<double>& times) {  // NOLINT: a list of times
        reserve(times.size());
        for (double time : times)
            push_back(time);
    }

    // Shares `column` while the times pushed are its own, in order; only
    // while no time is held yet.
    void share(std::shared_ptr<const std::vector<double>> column);
    // Inline: a run pushes one time per row.
    void push_back(double time) {
        if (column_ && count_ < column_->size() && (*column_)[count_] == time)
            ++count_;
        else
            push_own(time);
    }
    // Room for `count` times in one block, which grows at least twofold when
    // an outing grows by a few rows at a time.
    void reserve(std::size_t count);

    std::span<const double> span() const;
    operator std::span<const double>() const { return span(); }  // NOLINT: read as a span
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    double operator[](std::size_t i) const { return span()[i]; }
    double back() const { return span().back(); }

  private:
    // Times appended in place by the one holder whose end is the buffer's.
    struct Buffer {
        std::unique_ptr<double[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };

    void push_own(double time);
    // Own storage with room for `capacity` times holding the current ones.
    void move_to_own(std::size_t capacity);

    std::shared_ptr<const std::vector<double>> column_;
    std::shared_ptr<Buffer> own_;
    std::size_t count_ = 0;    // times in use, of column_ or of own_
    std::size_t reserve_ = 0;  // what a copy should hold room for
};

}  // namespace kelvanor::telemetry::scripting
