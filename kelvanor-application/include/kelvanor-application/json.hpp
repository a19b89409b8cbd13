#pragma once

#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::application {

// JSON documents of the application services keep their members in insertion order.
using Json = telemetry::json::Json;

}  // namespace kelvanor::application
