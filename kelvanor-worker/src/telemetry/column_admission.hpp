#pragma once

// The column blocks of `__input`: a recorded source's rows as its own columns,
// read by the request loop straight into the admitted source's storage. They
// stand for every Rows chunk of the publication: once the end block is
// accepted the source's `through` is the count of those chunks, and its
// Events and End chunks follow as fragments.

#include <cstdint>
#include <optional>
#include <span>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/worker/column_blocks.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// What the loop does with a block's elements: read them into `target`, or,
// when `reply` is set (a refusal, or the end block, which carries none),
// read past them and answer with it. A refusal drops the source, which the
// desktop program must then begin again.
struct ColumnBlockStep {
    std::span<std::uint8_t> target;
    std::optional<application::Outcome> reply;
};

// `element_bytes` is what the frame carries after the head.
ColumnBlockStep take_column_block(WorkerTelemetryState& state,
                                  const application::records::worker::ColumnBlockHead& head,
                                  std::uint64_t element_bytes);

// The answer to a block whose elements are in place.
application::Outcome acknowledge_column_block(
    WorkerTelemetryState& state, const application::records::worker::ColumnBlockHead& head);

}  // namespace kelvanor::worker
