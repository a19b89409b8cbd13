/*
 * Writes a telemetry file in the standalone native form: the eight magic bytes, then the
 * compressed payload. It works from a state copy and sends everything through one buffered stream,
 * committing the target only after both writes succeed; a failure returns early with its message
 * as an I/O error.
 */
#include <cstdio>

#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry_files/kln/byte_sink.hpp"
#include "telemetry_files/kln/native_payload_writer.hpp"
#include "telemetry_files/kln/replacing_file.hpp"

namespace kelvanor::telemetry {

std::expected<void, NativeFileError> write_native_file(const TelemetryFile& file,
                                                       const std::filesystem::path& path) {
    // Copy first: the lock is never held while compressing or writing.
    const TelemetryFileState state = file.state_copy();
    // The stream's buffer must outlive the stream.
    std::vector<char> buffer(1 << 20);
    auto target = kln::ReplacingFile::create(path);
    if (!target) {
        return std::unexpected(NativeFileError::io_error(target.error()));
    }
    // Set before the first write, since setvbuf must precede other operations on the stream.
    std::setvbuf(target->stream(), buffer.data(), _IOFBF, buffer.size());
    kln::StreamSink sink(target->stream());
    static constexpr std::uint8_t magic[] = {'K', 'E', 'L', 'V', 'A', 'N', 'O', 'R'};
    if (auto written = sink.write(magic); !written) {
        return std::unexpected(NativeFileError::io_error(written.error()));
    }
    if (auto written = kln::write_native_payload(state, sink, std::nullopt); !written) {
        return std::unexpected(NativeFileError::io_error(written.error()));
    }
    if (auto committed = target->commit(); !committed) {
        return std::unexpected(NativeFileError::io_error(committed.error()));
    }
    return {};
}

}  // namespace kelvanor::telemetry
