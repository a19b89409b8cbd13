#include "kelvanor-media/media_log.hpp"

#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

namespace kelvanor::media {

std::shared_ptr<spdlog::logger> media_logger(std::string_view target) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string name(target);
    if (auto existing = spdlog::get(name)) {
        return existing;
    }
    auto fallback = spdlog::default_logger();
    auto logger =
        std::make_shared<spdlog::logger>(name, fallback->sinks().begin(), fallback->sinks().end());
    // The program's level and flush level apply: a record the program flushes at once (an
    // error, say) is in its log file as it happens, not only when the program ends.
    try {
        spdlog::initialize_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
        // Registered by someone else meanwhile: theirs decides.
        if (auto registered = spdlog::get(name))
            return registered;
    }
    return logger;
}

}  // namespace kelvanor::media
