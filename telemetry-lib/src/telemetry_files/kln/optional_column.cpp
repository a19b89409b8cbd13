/*
 * Builds the legacy channel descriptor, starting from unit none, so that only a unit text that is
 * present reaches the unit parser.
 */
#include "telemetry_files/kln/optional_column.hpp"

namespace kelvanor::telemetry::kln {

LegacyChannelDescriptor map_legacy_channel(const std::string& name,
                                           const std::optional<std::string>& unit_text) {
    LegacyChannelDescriptor out{ChannelName("kln", name), ConcreteUnit::none()};
    if (unit_text) {
        out.unit = ConcreteUnit::parse(*unit_text);
    }
    return out;
}

}  // namespace kelvanor::telemetry::kln
