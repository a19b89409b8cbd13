/*
 * Keeps one computed histogram per lap and averages sets of them bucket by bucket. Results are
 * shared constant vectors, so a caller can hold one after the cache has replaced it.
 */
#include "kelvanor-desk-model/state/lap_histogram_cache.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {

BucketValues LapHistogramCache::cached_lap_histogram(
    const HistogramInputs& inputs,
    const std::function<std::optional<std::vector<double>>()>& compute) {
    if (const auto found = results_.find(inputs.lap);
        found != results_.end() && found->second.first == inputs)
        return found->second.second;
    // A failed computation is not stored, so the next call with these inputs tries again.
    auto computed = compute();
    if (!computed)
        return nullptr;
    auto values = std::make_shared<const std::vector<double>>(std::move(*computed));
    results_.insert_or_assign(inputs.lap, std::pair{inputs, values});
    return values;
}

std::optional<std::vector<double>> mean_of_lap_arrays(const std::vector<BucketValues>& arrays) {
    std::size_t longest = 0, count = 0;
    for (const auto& array : arrays)
        if (array) {
            longest = std::max(longest, array->size());
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    std::vector<double> means(longest, 0.0);
    for (const auto& array : arrays)
        if (array)
            for (std::size_t i = 0; i < array->size(); ++i)
                if (std::isfinite((*array)[i]))
                    means[i] += (*array)[i];
    // The divisor counts arrays, not values: {2, 4} and {4} give {3, 2}, because a missing or
    // non-finite bucket adds zero.
    for (double& mean : means)
        mean /= static_cast<double>(count);
    return means;
}

}  // namespace kelvanor::desk
