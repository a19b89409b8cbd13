#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "telemetry-lib/telemetry_files/importers/pi/pi_error.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

struct PiTextChannel {
    std::string name;
    std::optional<std::string> unit;
    std::vector<std::pair<double, double>> samples;  // (time, value) in file order
};

struct PiTextEvent {
    std::array<std::string, 4> texts;  // the second to fifth fields of the row
    double time = 0.0;
};

// A parsed Pi Toolbox versioned ASCII data set.
struct PiTextExport {
    std::vector<PiTextEvent> events;
    std::vector<PiTextChannel> channels;
    std::optional<std::uint32_t> version;
    std::map<std::string, std::string> outing_information;

    // Builds the telemetry file: derived position and motion channels on the
    // time channel's base, every other channel resampled onto it.
    static std::expected<TelemetryFile, PiError> into_telemetry_file(PiTextExport text_export);
};

// True when the first bytes of the file carry the export's identifier.
std::expected<bool, PiError> probe_pi_file(const std::string& path);

// Reads, decodes, parses and builds a Pi Toolbox text export.
std::expected<TelemetryFile, PiError> read_pi_text_file(const std::string& path);

// The decoded text of an export: UTF-8 or UTF-16 by their byte order marks,
// Windows-1252 otherwise; never fails.
std::string decode_pi_text(std::string_view bytes);

// The sections and rows of a decoded export.
PiTextExport parse_pi_text(std::string_view text);

// One value per target time (targets ascending): linear between neighbouring
// samples, the line through the first two before them, the last value after.
std::vector<double> resample_onto(const std::vector<std::pair<double, double>>& samples,
                                  const std::vector<double>& targets);

}  // namespace kelvanor::telemetry
