/*
 * Converts between a telemetry source, its name and its index, using the enum's numeric value as
 * the position in names.
 */
#include "telemetry-lib/telemetry_files/telemetry_source.hpp"

#include <array>

namespace kelvanor::telemetry {
namespace {

// The order must follow the enum's values: index 6 gives LMU, while 7 is rejected by
// telemetry_source_from_index().
constexpr std::array<std::string_view, 7> names = {"IBT", "VBO",   "PI", "KLN",
                                                   "CSV", "Other", "LMU"};

}  // namespace

std::string_view telemetry_source_name(TelemetrySource source) {
    return names[static_cast<std::size_t>(source)];
}

std::optional<TelemetrySource> telemetry_source_from_index(std::uint64_t index) {
    if (index >= names.size()) {
        return std::nullopt;
    }
    return static_cast<TelemetrySource>(index);
}

}  // namespace kelvanor::telemetry
