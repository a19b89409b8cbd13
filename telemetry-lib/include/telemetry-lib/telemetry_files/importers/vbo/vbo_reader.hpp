#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"

namespace kelvanor::telemetry {

// Reads the file as UTF-8 text, then reads it as a VBO logger file.
std::expected<TelemetryFile, VboError> read_vbo_file_checked(const std::string& path);

// Reads a VBO text; `path` gives the display name and the folder of its videos.
std::expected<TelemetryFile, VboError> read_vbo_file(std::string_view text,
                                                     const std::string& path);

}  // namespace kelvanor::telemetry
