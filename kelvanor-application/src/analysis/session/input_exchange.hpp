#pragma once

// The steps every input road shares: one `__input` exchange and the reading
// of the worker's acknowledgement.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/analysis/job_execution.hpp"

namespace kelvanor::application::input_exchange {

inline constexpr std::size_t fragment_bytes = 65'536;
inline constexpr std::size_t slice_limit_bytes = 1'048'576;

// One `__input` exchange, the message sent as JSON or, when `binary_body` is
// set, those bytes in its place; an error reply is a failure, otherwise the
// reply's value (null when it has none), not read yet.
Task<std::expected<Json, ApplicationError>> exchange_reply(
    const JobHandles& job, WorkerProcess& worker, Json message,
    std::vector<std::span<const std::uint8_t>> binary_body = {});

// The exchange above with its value read as an acknowledgement; one that does
// not read is worker_failed with the reader's text.
Task<std::expected<InputAck, ApplicationError>> exchange(
    const JobHandles& job, WorkerProcess& worker, Json message,
    std::vector<std::span<const std::uint8_t>> binary_body = {});

std::span<const std::uint8_t> bytes_of(const std::string& text);

// Lets the runtime's other tasks run before this one goes on.
Task<void> yield_to_runtime();

}  // namespace kelvanor::application::input_exchange
