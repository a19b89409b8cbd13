#include "log/kit_log.hpp"

#include <string>

#include <spdlog/spdlog.h>

namespace orsolt::ui {

std::shared_ptr<spdlog::logger> kit_logger(std::string_view target) {
    std::string name(target);
    if (auto registered = spdlog::get(name)) {
        return registered;
    }
    // Not registered: a logger kept from an earlier record would keep writing to the
    // sinks of a default logger the program has replaced since.
    std::shared_ptr<spdlog::logger> fallback = spdlog::default_logger();
    if (!fallback) {
        return std::make_shared<spdlog::logger>(std::move(name));  // records go nowhere
    }
    auto logger = std::make_shared<spdlog::logger>(std::move(name), fallback->sinks().begin(),
                                                   fallback->sinks().end());
    logger->set_level(fallback->level());
    logger->flush_on(fallback->flush_level());
    return logger;
}

}  // namespace orsolt::ui
