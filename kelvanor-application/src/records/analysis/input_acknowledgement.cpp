/*
 * Reads a worker's reply into an acknowledgement and returns it only if it names the requested
 * source and page boundary.
 */
#include "kelvanor-application/records/analysis/input_acknowledgement.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::records::analysis {

std::expected<InputAck, ApplicationError> check_input_ack(Json reply, const Uuid& source,
                                                          std::uint64_t through) {
    // A reply that does not read is the worker's fault, not the caller's arguments.
    auto ack = read_value<Record<InputAck>>(std::move(reply));
    if (!ack) {
        return std::unexpected(ApplicationError::make(ErrorCode::worker_failed, ack.error()));
    }
    // Equality is required, not a minimum: with through at 500, a reply saying 499 or 501 fails.
    // native_revision is not compared, only handed on.
    if (ack->source != source || ack->through != through) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::worker_failed, "Raw transfer acknowledged a different page boundary."));
    }
    return *std::move(ack);
}

}  // namespace kelvanor::application::records::analysis
