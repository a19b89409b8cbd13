#pragma once
// The log target of the script reload lane.

#include <spdlog/spdlog.h>

namespace kelvanor::desk {

spdlog::logger& script_reload_log();

}  // namespace kelvanor::desk
