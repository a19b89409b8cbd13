#pragma once
// JSON equality by structure, as peers' replies are compared with what was asked: objects are
// equal whatever the order of their keys, and numbers only within one class (non-negative
// integers, negative integers, floating point), so 0 never equals 0.0.

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

bool same_json(const Json& a, const Json& b);

}  // namespace kelvanor::application
