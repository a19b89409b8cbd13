/*
 * Hands out one spdlog logger per target name and keeps them in a table for the whole process, so
 * that their sinks can be replaced together later. module_logger looks in that table first, then
 * in spdlog's own registry, and creates a logger only when neither has one. set_module_log_sinks
 * stores the choice for loggers created later and rewrites the sinks of those already in the
 * table. Both hold the table's mutex throughout.
 */
#include "telemetry-lib/util/log.hpp"

#include <map>
#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

namespace kelvanor::telemetry {
namespace {

struct ModuleLoggers {
    std::mutex mutex;
    // std::less<> lets find compare a string_view directly, without building a std::string for
    // each lookup.
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
    std::vector<spdlog::sink_ptr> sinks;  // empty: the default logger's sinks
};

ModuleLoggers& module_loggers() {
    static ModuleLoggers state;
    return state;
}

std::vector<spdlog::sink_ptr> default_sinks() {
    std::shared_ptr<spdlog::logger> fallback = spdlog::default_logger();
    if (!fallback) {
        return {};  // the program dropped the default logger: records go nowhere
    }
    return fallback->sinks();
}

std::vector<spdlog::sink_ptr> current_sinks(const ModuleLoggers& state) {
    return state.sinks.empty() ? default_sinks() : state.sinks;
}

std::shared_ptr<spdlog::logger> create_logger(const std::string& name,
                                              std::vector<spdlog::sink_ptr> sinks) {
    auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
    try {
        // Registration applies the program's global or per-name level.
        spdlog::initialize_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
        // Registered by someone else meanwhile: theirs decides.
        if (auto registered = spdlog::get(name)) {
            return registered;
        }
    }
    return logger;
}

}  // namespace

std::shared_ptr<spdlog::logger> module_logger(std::string_view target) {
    ModuleLoggers& state = module_loggers();
    std::lock_guard lock(state.mutex);
    if (auto found = state.loggers.find(target); found != state.loggers.end()) {
        return found->second;
    }
    std::string name(target);
    std::shared_ptr<spdlog::logger> logger = spdlog::get(name);
    if (!logger) {
        logger = create_logger(name, current_sinks(state));
    }
    // A logger that came from spdlog's registry is entered here too, so set_module_log_sinks
    // replaces its sinks as well.
    state.loggers.emplace(name, logger);
    return logger;
}

void set_module_log_sinks(std::vector<spdlog::sink_ptr> sinks) {
    ModuleLoggers& state = module_loggers();
    std::lock_guard lock(state.mutex);
    state.sinks = std::move(sinks);
    // Worked out after the assignment: an empty list thus gives the loggers the sinks that the
    // default logger has now.
    const std::vector<spdlog::sink_ptr> chosen = current_sinks(state);
    for (auto& [name, logger] : state.loggers) {
        logger->sinks() = chosen;
    }
}

spdlog::logger& laps_log() {
    // The table and its mutex are used on the first call only; later calls go straight to the
    // logger that this static pointer keeps alive.
    static const std::shared_ptr<spdlog::logger> logger = module_logger(laps_log_target);
    return *logger;
}

spdlog::logger& vbo_log() {
    static const std::shared_ptr<spdlog::logger> logger = module_logger(vbo_log_target);
    return *logger;
}

spdlog::logger& track_log() {
    static const std::shared_ptr<spdlog::logger> logger = module_logger(track_log_target);
    return *logger;
}

}  // namespace kelvanor::telemetry
