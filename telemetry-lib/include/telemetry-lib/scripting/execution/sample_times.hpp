#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace kelvanor::telemetry::scripting {

// The times of a run's samples, ascending. While they are the first times of
// the outing's own time column (no rows merged), they share that column
// instead of holding a copy; the first time that differs makes them a copy.
class SampleTimes {
  public:
    SampleTimes() = default;
    SampleTimes(std::vector<double> times) : own_(std::move(times)) {}  // NOLINT: a list of times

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
    std::size_t size() const { return column_ ? count_ : own_.size(); }
    bool empty() const { return size() == 0; }
    double operator[](std::size_t i) const { return span()[i]; }
    double back() const { return span().back(); }

  private:
    void push_own(double time);
    void copy_shared();

    std::shared_ptr<const std::vector<double>> column_;
    std::size_t count_ = 0;    // times of column_ in use
    std::size_t reserve_ = 0;  // what a copy should hold room for
    std::vector<double> own_;
};

}  // namespace kelvanor::telemetry::scripting
