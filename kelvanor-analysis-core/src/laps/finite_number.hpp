#pragma once

#include <cmath>
#include <optional>

#include "kelvanor-application/json.hpp"

namespace kelvanor::analysis {

// A number of a lap analysis reply: null when absent or not finite.
inline application::Json finite_number(std::optional<double> value) {
    return value && std::isfinite(*value) ? application::Json(*value) : application::Json(nullptr);
}

}  // namespace kelvanor::analysis
