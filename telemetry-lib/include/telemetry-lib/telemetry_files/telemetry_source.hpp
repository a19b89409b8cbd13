#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvanor::telemetry {

// The kind of source a telemetry file was read from. The numbers are stored.
enum class TelemetrySource : std::uint8_t {
    Ibt = 0,
    Vbo = 1,
    Pi = 2,
    Kln = 3,
    Csv = 4,
    Other = 5,  // live stream, akln recordings and other stream sources
    Lmu = 6,
};

// The saved name: "IBT", "VBO", "PI", "KLN", "CSV", "Other", "LMU".
std::string_view telemetry_source_name(TelemetrySource source);
std::optional<TelemetrySource> telemetry_source_from_index(std::uint64_t index);

}  // namespace kelvanor::telemetry
