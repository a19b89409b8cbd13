#pragma once

// Log records of this library go to spdlog, one logger per target. The library
// installs no sinks: a logger the program registered under a target name is
// used as is, otherwise a new one writes to the default logger's sinks.

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace kelvanor::media {

inline constexpr std::string_view video_player_log_target =
    "kelvanor_desk::video_panel::video_player";
inline constexpr std::string_view frame_delivery_log_target =
    "kelvanor_desk::video_panel::frame_delivery";
inline constexpr std::string_view export_log_target = "kelvanor_media";
inline constexpr std::string_view audio_log_target = "kelvanor_desk::video_panel::audio_player";

std::shared_ptr<spdlog::logger> media_logger(std::string_view target);

}  // namespace kelvanor::media
