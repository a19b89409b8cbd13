#include "telemetry-lib/native_import/configured_source_archive.hpp"

#include <chrono>
#include <system_error>

#include "telemetry-lib/native_import/configured_source_receiver.hpp"
#include "telemetry-lib/native_import/native_import_writing.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr const char* slice_text =
    "Source configuration transfer was cancelled or exceeded its execution slice.";

bool reached(ExecutionInstant deadline) {
    return execution_clock_tick(std::chrono::steady_clock::now()) >= deadline;
}

}  // namespace

std::expected<NativeArchiveReceipt, std::string> write_configured_source_archive(
    const StorageHandle& source, const SourceIdentity& identity, const std::filesystem::path& path,
    ExecutionInstant deadline) {
    if (reached(deadline))
        return std::unexpected(slice_text);
    auto snapshot = RecordedSnapshot::capture(source, identity);
    if (!snapshot)
        return std::unexpected(snapshot.error());
    const TelemetryFileState state = source.read().state();
    auto writer =
        NativeArchiveWriter::create(path, native_import_header_of(snapshot->header(), state));
    if (!writer)
        return std::unexpected(writer.error());
    // Frames are checked as they start: the deadline falls between frames.
    writer->set_deadline(deadline, slice_text);
    if (auto samples = write_native_samples(*writer, *snapshot, state); !samples)
        return std::unexpected(samples.error());
    if (auto end = writer->write_frame(NativeArchiveFrameKind::End, {}); !end)
        return std::unexpected(end.error());
    auto receipt = writer->finish();
    if (!receipt)
        return std::unexpected(receipt.error());
    if (receipt->bytes > configured_source_byte_limit) {
        // The reader would refuse it: leave no file it might take for a good one.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return std::unexpected("Configured source archive exceeds its byte limit.");
    }
    return receipt;
}

}  // namespace kelvanor::telemetry
