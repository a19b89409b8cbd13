#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"

namespace kelvanor::worker {

using application::Json;

// The body of every request frame the desktop program sends the worker.
struct AnalysisRequest {
    std::string operation;
    std::string source;
    Json context;
};

// Reads a request body: an object with exactly the keys `operation`, `source`
// and `context` (none missing, repeated or added), or an array of the three
// values in that order; only white space may follow the value. Failures are
// the reader's text ending in " at line {} column {}": where the JSON broke,
// or the key, value or bracket at which the record refused the body.
std::expected<AnalysisRequest, std::string> decode_analysis_request(std::string_view body);

}  // namespace kelvanor::worker
