#pragma once

// Log records of the widget kit go out under the target of the kit module that
// writes them ("orsolt_ui::notification"). The kit installs no sinks: a logger
// the program registered under that target is used as is, else the record goes
// to the sinks of spdlog's default logger as they are when it is written.

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace orsolt::ui {

std::shared_ptr<spdlog::logger> kit_logger(std::string_view target);

}  // namespace orsolt::ui
