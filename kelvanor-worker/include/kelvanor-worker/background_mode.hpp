#pragma once

#include <expected>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::worker {

// Moves the calling process into the background: a nice value of at least 10
// and batch scheduling, so its work yields to the desktop program. A failure
// is worker_failed "Cannot set analysis resource priority: <system text> (os
// error N)".
std::expected<void, application::ApplicationError> set_analysis_resource_priority();

}  // namespace kelvanor::worker
