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

// The column readers of one data row: an absent column reads 0, a missing
// token or a malformed number is refused naming the column.
std::expected<double, VboError> read_vbo_float_column(std::span<const std::string_view> tokens,
                                                      std::optional<std::size_t> position,
                                                      std::string_view column);
std::expected<std::uint64_t, VboError> read_vbo_count_column(
    std::span<const std::string_view> tokens, std::optional<std::size_t> position,
    std::string_view column);
VboError vbo_invalid_number(std::string_view column, std::string_view token);

}  // namespace kelvanor::telemetry
