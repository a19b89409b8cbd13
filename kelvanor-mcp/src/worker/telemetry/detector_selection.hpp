#pragma once

// The detector to replay and the page of its events to return, read from an
// object of thirteen members or an array of their values in the same order.

#include <expected>
#include <string>

#include "kelvanor-analysis-core/events/detector_query.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::mcp::worker {

// Failures are the reader's text.
std::expected<analysis::DetectorQuery, std::string> read_detector_selection(
    const application::Json& value);

}  // namespace kelvanor::mcp::worker
