#pragma once

#include <string_view>
#include <vector>

#include "kelvanor-application/records/worker/input_message.hpp"
#include "kelvanor-worker/analysis_request.hpp"
#include "kelvanor-worker/analysis_result.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/worker_session.hpp"

namespace kelvanor::worker {

// Takes out the device and cloud families, which have handlers of their own,
// and routes every other request (25 operation names in all, matched byte for
// byte); the reply carries the wall time it took.
AnalysisResult handle_analysis_request(AnalysisRequest request, const Uuid& worker_instance,
                                       WorkerSession& session);

// Record fragments read by the input fast paths, applied in order as the
// `__input` operation applies them: the reply is the last one's
// acknowledgement, or the first failure (after which none is applied).
AnalysisResult handle_fragment_requests(
    const std::vector<application::records::worker::FragmentInput>& fragments,
    const Uuid& worker_instance, WorkerSession& session);

// The second step of the evaluated telemetry operations: the script over the
// query's result, and an object of the result's boundary and identity
// members (null where absent), "value" and, when the result has it, "math".
application::Outcome evaluate_recorded_operation(std::string_view source, ExecutionTime start,
                                                 const Json& result);

// Routes one request to its handler. An unknown name is not_found "Unknown
// analysis operation." and touches nothing.
AnalysisResult dispatch_analysis_operation(AnalysisRequest request, const Uuid& worker_instance,
                                           WorkerSession& session);

}  // namespace kelvanor::worker
