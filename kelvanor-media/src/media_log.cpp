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
    logger->set_level(spdlog::get_level());
    spdlog::register_logger(logger);
    return logger;
}

}  // namespace kelvanor::media
