/*
 * Hands out the script reload's logger, fetched on the first call and reused after that.
 */
#include "kelvanor-desk/page/script_reload/script_reload_log.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

spdlog::logger& script_reload_log() {
    static const auto logger = telemetry::module_logger("kelvanor_desk::telemetry::script_reload");
    return *logger;
}

}  // namespace kelvanor::desk
