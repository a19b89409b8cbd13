#include "kelvanor-desk-model/util/log_error.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

void log_error_text(std::string_view text) {
    static const auto logger = telemetry::module_logger("kelvanor_desk::util");
    logger->error("{}", text);
}

std::string_view error_code_debug_name(application::ErrorCode code) {
    using application::ErrorCode;
    switch (code) {
        case ErrorCode::disabled:
            return "Disabled";
        case ErrorCode::busy:
            return "Busy";
        case ErrorCode::conflict:
            return "Conflict";
        case ErrorCode::invalid_arguments:
            return "InvalidArguments";
        case ErrorCode::not_found:
            return "NotFound";
        case ErrorCode::unavailable:
            return "Unavailable";
        case ErrorCode::confirmation_required:
            return "ConfirmationRequired";
        case ErrorCode::cancelled:
            return "Cancelled";
        case ErrorCode::limit_exceeded:
            return "LimitExceeded";
        case ErrorCode::worker_failed:
            return "WorkerFailed";
        case ErrorCode::internal:
            break;
    }
    return "Internal";
}

}  // namespace kelvanor::desk
