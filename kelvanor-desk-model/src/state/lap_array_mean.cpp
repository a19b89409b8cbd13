/*
 * Averages the arrays of several laps slot by slot, over the length of the longest one.
 */
#include "kelvanor-desk-model/state/lap_array_mean.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {

std::optional<std::vector<double>> mean_of_lap_arrays(const std::vector<BucketValues>& arrays) {
    std::size_t longest = 0, count = 0;
    for (const auto& array : arrays)
        if (array) {
            longest = std::max(longest, array->size());
            ++count;
        }
    // No array at all gives no result, whereas arrays that are present but empty give an empty
    // one.
    if (count == 0)
        return std::nullopt;
    std::vector<double> means(longest, 0.0);
    for (const auto& array : arrays)
        if (array)
            for (std::size_t i = 0; i < array->size(); ++i)
                if (std::isfinite((*array)[i]))
                    means[i] += (*array)[i];
    // Each slot is divided by the number of arrays present, not by the values found there: {2, 4}
    // and {6} give {4, 2}.
    for (double& mean : means)
        mean /= static_cast<double>(count);
    return means;
}

}  // namespace kelvanor::desk
