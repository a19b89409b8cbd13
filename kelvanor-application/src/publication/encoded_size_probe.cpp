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
    // The writer stops soon after the limit, so a document far over it costs no
    // more than the limit to measure.
    const std::string text =
        telemetry::json::write_json(value, {.stop_after_bytes = static_cast<std::size_t>(limit)});
    if (!probe.write(text)) {
        return EncodedSize{false, 0};
    }
    return EncodedSize{true, probe.written};
}

}  // namespace kelvanor::application
