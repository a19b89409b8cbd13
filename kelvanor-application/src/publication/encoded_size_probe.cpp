#include "kelvanor-application/publication/encoded_size_probe.hpp"

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {

std::expected<std::size_t, std::string> EncodedSizeProbe::write(std::string_view bytes) {
    const std::uint64_t room = written > limit ? 0 : limit - written;
    if (bytes.size() > room) {
        return std::unexpected(std::string("Payload requires admitted delivery"));
    }
    written += bytes.size();
    return bytes.size();
}

EncodedSize measure_encoded_size(const Json& value, std::uint64_t limit) {
    EncodedSizeProbe probe{0, limit};
    // The writer hands its text on in pieces and stops at the first one the
    // probe refuses, so no text is built and a document far over the limit
    // costs no more than the limit to measure.
    const bool fits = telemetry::json::write_json_to(
        [&probe](std::string_view bytes) { return probe.write(bytes).has_value(); }, value);
    return fits ? EncodedSize{true, probe.written} : EncodedSize{false, 0};
}

}  // namespace kelvanor::application
