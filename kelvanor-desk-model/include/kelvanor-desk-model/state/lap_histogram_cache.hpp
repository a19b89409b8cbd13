#pragma once
// The histogram widget's per-lap results: each entry's histogram is kept with the inputs it was
// computed from (the lap identities, the value bounds, the data versions, the bucket count and
// the weighting) and computed again only when one of them changed; a group of entries is drawn
// as the mean of its arrays.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ui-framework/color.hpp"

namespace kelvanor::desk {

using BucketValues = std::shared_ptr<const std::vector<double>>;

struct HistogramInputs {
    std::uint64_t lap = 0;
    std::optional<std::uint64_t> second_lap{};
    double minimum = 0;
    double maximum = 0;
    std::vector<std::uint64_t> data_versions{};
    std::uint64_t buckets = 0;
    bool weight_by_time = false;
    friend bool operator==(const HistogramInputs&, const HistogramInputs&) = default;
};

class LapHistogramCache {
  public:
    // The stored array while every input is the same; else `compute` (nothing when the entry
    // has no series: the cache is left as it was).
    BucketValues cached_lap_histogram(
        const HistogramInputs& inputs,
        const std::function<std::optional<std::vector<double>>()>& compute);

  private:
    std::map<std::uint64_t, std::pair<HistogramInputs, BucketValues>> results_;
};

// Per index, the sum of the arrays' finite values divided by the number of arrays (shorter
// arrays and values that are not finite add nothing); nothing for no arrays.
std::optional<std::vector<double>> mean_of_lap_arrays(const std::vector<BucketValues>& arrays);

}  // namespace kelvanor::desk
