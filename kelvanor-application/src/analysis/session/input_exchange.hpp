#pragma once

// The steps every input road shares: one `__input` exchange, the reading of
// the worker's acknowledgement and the sending of one record in fragments.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kelvanor-application/analysis/job_execution.hpp"

namespace kelvanor::application::input_exchange {

inline constexpr std::size_t fragment_bytes = 65'536;
inline constexpr std::size_t slice_limit_bytes = 1'048'576;

// One `__input` exchange of `message`; an error reply is a failure, otherwise
// the reply's value (null when it has none), not read yet.
Task<std::expected<Json, ApplicationError>> exchange_reply(const JobHandles& job,
                                                           WorkerProcess& worker, Json message);

// The exchange above with its value read as an acknowledgement; one that does
// not read is worker_failed with the reader's text.
Task<std::expected<InputAck, ApplicationError>> exchange(const JobHandles& job,
                                                         WorkerProcess& worker, Json message);

// One input record of a source as the worker takes it.
struct RecordToSend {
    Uuid source;
    std::uint64_t ordinal = 0;
    InputDecision decision = InputDecision::accepted;
    std::optional<std::uint64_t> native_revision;
    std::span<const std::uint8_t> payload;
};

// Sends the record as "fragment" messages of at most fragment_bytes each (one
// empty fragment for an empty payload), every one acknowledged before the
// next is built. Each acknowledgement must name the source, and its `through`
// must be `previous` until the last fragment and the record's ordinal after
// it. Gives the last acknowledgement, or nothing at the first one that
// disagrees, so that each road names the mismatch in its own words.
Task<std::expected<std::optional<InputAck>, ApplicationError>> send_record(
    const JobHandles& job, WorkerProcess& worker, const RecordToSend& record,
    std::uint64_t previous);

// Lets the runtime's other tasks run before this one goes on.
Task<void> yield_to_runtime();

}  // namespace kelvanor::application::input_exchange
