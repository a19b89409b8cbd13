/*
 * Reads stored detector results: the error texts of one detector, and whether a result was made
 * from the same lap inputs.
 */
#include "kelvanor-desk/events/detector_results.hpp"

#include <algorithm>

namespace kelvanor::desk {

std::vector<std::string> detector_run_errors(const DetectorResults& results,
                                             const application::Uuid& detector) {
    std::vector<std::string> errors;
    for (const auto& [key, result] : results)
        if (key.detector == detector && result.error)
            errors.push_back(*result.error);
    // Sorting puts equal texts side by side for unique, so an error shared by several runs is
    // listed once.
    std::sort(errors.begin(), errors.end());
    errors.erase(std::unique(errors.begin(), errors.end()), errors.end());
    return errors;
}

bool same_run_inputs(const std::vector<double>& lap_inputs, double shift,
                     const DetectorResult& result) {
    // The sizes are compared first, because std::equal reads as many values from the result as
    // lap_inputs has. Values must match exactly.
    return lap_inputs.size() == result.lap_inputs.size() &&
           std::equal(lap_inputs.begin(), lap_inputs.end(), result.lap_inputs.begin()) &&
           shift == result.shift;
}

}  // namespace kelvanor::desk
