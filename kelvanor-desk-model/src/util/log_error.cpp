/*
 * Logs error text through one logger, created on the first call and then reused.
 */
#include "kelvanor-desk-model/util/log_error.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

void log_error_text(std::string_view text) {
    static const auto logger = telemetry::module_logger("kelvanor_desk::util");
    // Passed as an argument, so braces in the text stay literal.
    logger->error("{}", text);
}

}  // namespace kelvanor::desk
