#include "kelvanor-desk/events/detector_results.hpp"

#include <algorithm>

namespace kelvanor::desk {

bool same_run_inputs(const std::vector<double>& lap_inputs, double shift,
                     const DetectorResult& result) {
    return lap_inputs.size() == result.lap_inputs.size() &&
           std::equal(lap_inputs.begin(), lap_inputs.end(), result.lap_inputs.begin()) &&
           shift == result.shift;
}

}  // namespace kelvanor::desk
