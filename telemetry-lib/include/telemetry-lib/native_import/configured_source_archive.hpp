#pragma once

// The archive of a source that the worker configured anew (for a track change): its samples
// only, as a native import archive that the desktop program reads back with
// open_configured_source and checks against the receipt.

#include <cstdio>
#include <expected>
#include <string>

#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/native_import/native_archive.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"

namespace kelvanor::telemetry {

// Captures the source's recorded snapshot, writes its Samples frames and the End frame into
// `file`, a file the caller created for it and opened for writing, closes it and answers the
// archive's size and digest. The file is never renamed or removed: after a failure it holds
// what was written up to it, which lacks the End frame or goes past the limit the reader
// checks against the receipt.
// A frame asked for at or after `deadline` (the calling thread's execution clock) fails with
// "Source configuration transfer was cancelled or exceeded its execution slice."; any other
// write at or after it, the header's among them, with `timeout_text`; an archive above 65 MiB with
// "Configured source archive exceeds its byte limit.". The snapshot's and the writer's own refusals
// are passed on.
std::expected<NativeArchiveReceipt, std::string> write_configured_source_archive(
    const StorageHandle& source, const SourceIdentity& identity, std::FILE* file,
    ExecutionInstant deadline, std::string timeout_text);

}  // namespace kelvanor::telemetry
