#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::worker {

using application::ApplicationError;
using application::Json;
using application::Uuid;

// The reply envelope of every request: the operation's value or its error,
// three timings and the identity of the worker process.
struct AnalysisResult {
    std::optional<Json> value{};
    std::optional<ApplicationError> error{};
    std::uint64_t execution_ms = 0;
    std::uint64_t preparation_ms = 0;  // always 0 in replies of the worker
    std::uint64_t deferred_ms = 0;     // always 0 in replies of the worker
    std::optional<Uuid> worker_instance{};
};

// The envelope of an operation's outcome.
AnalysisResult analysis_result(application::Outcome outcome, std::uint64_t execution_ms,
                               const Uuid& worker_instance);

inline constexpr std::size_t worker_reply_limit = 1'048'576;

// The compact JSON body of a reply frame, keys value, error, execution_ms,
// preparation_ms, deferred_ms and worker_instance (left out when absent), at
// most `limit` bytes. A longer body is limit_exceeded "Result exceeds the
// response limit; paginate or narrow the request.".
std::expected<std::string, ApplicationError> encode_worker_reply(const AnalysisResult& result,
                                                                 std::size_t limit);

}  // namespace kelvanor::worker
