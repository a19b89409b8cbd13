#include "telemetry-lib/native_import/configured_source_archive.hpp"

#include <chrono>
#include <cstdio>

#include "telemetry-lib/native_import/configured_source_receiver.hpp"
#include "telemetry-lib/native_import/native_import_writing.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr const char* slice_text =
    "Source configuration transfer was cancelled or exceeded its execution slice.";

}  // namespace

std::expected<NativeArchiveReceipt, std::string> write_configured_source_archive(
    const StorageHandle& source, const SourceIdentity& identity, std::FILE* file,
    ExecutionInstant deadline, std::string timeout_text) {
    auto snapshot = RecordedSnapshot::capture(source, identity);
    if (!snapshot) {
        std::fclose(file);
        return std::unexpected(snapshot.error());
    }
    const TelemetryFileState state = source.read().state();
    // Every write is refused with the caller's text once the deadline has
    // passed; a frame not yet asked for is refused with this transfer's own.
    auto writer =
        NativeArchiveWriter::create_in(file, native_import_header_of(snapshot->header(), state),
                                       NativeArchiveDeadline{deadline, std::move(timeout_text)});
    if (!writer)
        return std::unexpected(writer.error());
    if (auto samples =
            write_native_samples(*writer, *snapshot, state, SamplesDeadline{deadline, slice_text});
        !samples)
        return std::unexpected(samples.error());
    if (auto end = writer->write_frame(NativeArchiveFrameKind::End, {}); !end)
        return std::unexpected(end.error());
    auto receipt = writer->finish();
    if (!receipt)
        return std::unexpected(receipt.error());
    // The file stays: its name belongs to the caller, and without a receipt
    // nothing reads it back.
    if (receipt->bytes > configured_source_byte_limit)
        return std::unexpected("Configured source archive exceeds its byte limit.");
    return receipt;
}

}  // namespace kelvanor::telemetry
