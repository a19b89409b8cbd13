#include "kelvanor-application/records/analysis/input_acknowledgement.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::records::analysis {

std::expected<InputAck, ApplicationError> check_input_ack(const Json& reply, const Uuid& source,
                                                          std::uint64_t through) {
    auto ack = decode_arguments<Record<InputAck>>(reply);
    if (ack && (ack->source != source || ack->through != through)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::worker_failed, "Raw transfer acknowledged a different page boundary."));
    }
    return ack;
}

}  // namespace kelvanor::application::records::analysis
