#pragma once

// Values drawn from a published JSON Schema document: each one is meant to
// satisfy the schema, so that the validator's verdict and the record reader's
// can be compared on inputs that no one wrote by hand.

#include <cstdint>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application::testing {

// `count` values of the document's root, the same ones for the same seed.
std::vector<Json> values_from_schema(const Json& document, std::size_t count, std::uint32_t seed);

}  // namespace kelvanor::application::testing
