/*
 * Writes bytes to a stdio stream and turns a short write into an error text.
 */
#include "telemetry_files/kln/byte_sink.hpp"

#include <cerrno>
#include <cstring>

namespace kelvanor::telemetry::kln {

std::expected<void, std::string> StreamSink::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return {};
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
        // EIO stands in when errno is zero.
        return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
    }
    return {};
}

}  // namespace kelvanor::telemetry::kln
