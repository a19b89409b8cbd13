#pragma once

// The arguments of the worker's "telemetry_batch" operation: complete query
// requests answered in one reply.

#include <vector>

#include "kelvanor-application/records/record_declaration.hpp"

namespace kelvanor::application::records::worker {

// Each query stays the JSON value it was; the operation reads each one as a
// query and bounds their count.
struct Batch {
    std::vector<Json> queries;
    static const RecordSpec<Batch>& spec();
};

}  // namespace kelvanor::application::records::worker
