#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kelvanor::telemetry {

// Each distinct value of a series with the index of its first occurrence, ordered by value
// (numerically, not-a-number after every number). All not-a-numbers count as one value, and so
// do 0 and -0. Kept as one sorted list rather than a node map: it is built once and searched.
class FirstIndexMap {
  public:
    // The index of the first occurrence of `value`; nothing when the series never holds it.
    std::optional<std::size_t> find(double value) const;
    std::size_t size() const { return entries_.size(); }
    const std::vector<std::pair<double, std::size_t>>& entries() const { return entries_; }

  private:
    friend FirstIndexMap first_index_by_value(std::span<const double> values);
    std::vector<std::pair<double, std::size_t>> entries_;
};

FirstIndexMap first_index_by_value(std::span<const double> values);

}  // namespace kelvanor::telemetry
