#pragma once

#include <string_view>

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

// A record fragment read by the input fast path, applied as the `__input`
// operation applies it.
AnalysisResult handle_fragment_request(const application::records::worker::FragmentInput& fragment,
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
