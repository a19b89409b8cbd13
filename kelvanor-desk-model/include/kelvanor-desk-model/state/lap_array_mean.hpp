#pragma once
// A histogram group is drawn as the mean of its laps' arrays of bucket values.

#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::desk {

using BucketValues = std::shared_ptr<const std::vector<double>>;

// Per index, the sum of the arrays' finite values divided by the number of arrays (shorter
// arrays and values that are not finite add nothing); nothing for no arrays.
std::optional<std::vector<double>> mean_of_lap_arrays(const std::vector<BucketValues>& arrays);

}  // namespace kelvanor::desk
