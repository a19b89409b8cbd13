#pragma once

// Log records of this library go to spdlog, one logger per module target
// ("telemetry_lib::laps"). The library never installs sinks or files: the
// program that links it decides where records go, either through spdlog's
// default logger and global level or with set_module_log_sinks.

#include <memory>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

namespace kelvanor::telemetry {

// Module targets this library writes under.
inline constexpr std::string_view laps_log_target = "telemetry_lib::laps";
inline constexpr std::string_view vbo_log_target = "telemetry_lib::importers::vbo";
inline constexpr std::string_view akln_log_target = "telemetry_lib::importers::akln";
inline constexpr std::string_view track_log_target = "telemetry_lib::track";

// The logger of one module target. Created on first use and registered with
// spdlog under the target name, so the program can look it up and set its
// level; a logger the program registered under that name first is used as
// is. A new logger writes to the sinks of spdlog's default logger (or to the
// sinks given to set_module_log_sinks) at spdlog's global level.
std::shared_ptr<spdlog::logger> module_logger(std::string_view target);

// Sends the records of every module target, present and future, to these
// sinks; an empty list returns them to the sinks of spdlog's default logger.
// Meant for program start-up and tests, before other threads write records.
void set_module_log_sinks(std::vector<spdlog::sink_ptr> sinks);

// The module loggers, looked up once: cheap enough to call per record.
spdlog::logger& laps_log();
spdlog::logger& vbo_log();
spdlog::logger& track_log();

}  // namespace kelvanor::telemetry
