#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "telemetry-lib/native_import/native_archive.hpp"
#include "telemetry-lib/native_import/native_import_decoder.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

inline constexpr std::uint64_t configured_source_byte_limit = 68157440;

// Receives a configured-source archive (Samples frames, then End) one frame
// per call and rebases the result on the native recording it re-configures.
// A failed call, and the call that returns the file, leave it unusable.
class ConfiguredSourceReceiver {
  public:
    // Nothing (call again) or the new file after the End frame.
    std::expected<std::optional<TelemetryFile>, std::string> receive_configured_source();

  private:
    friend std::expected<ConfiguredSourceReceiver, std::string> open_configured_source(
        NativeArchiveReader reader, const SourceIdentity& identity, TelemetryFile native_recording,
        const NativeArchiveReceipt& receipt);

    ConfiguredSourceReceiver(NativeArchiveFrames frames, NativeImportDecoder decoder,
                             TelemetryFile native_recording, NativeArchiveReceipt receipt);

    NativeArchiveFrames frames_;
    NativeImportDecoder decoder_;
    TelemetryFile native_recording_;
    NativeArchiveReceipt receipt_;
    std::optional<StorageHandle> file_;
    bool unusable_ = false;
};

// Checks the receipt (18 bytes to 65 MiB, a 64-digit hexadecimal digest),
// opens the archive and checks that it belongs to the source.
std::expected<ConfiguredSourceReceiver, std::string> open_configured_source(
    NativeArchiveReader reader, const SourceIdentity& identity, TelemetryFile native_recording,
    const NativeArchiveReceipt& receipt);

// The configured file with the native recording's video files, metadata and
// video positions, in a new storage. Both must be sealed and describe the same
// samples (identities, revisions) and channel names in the same order, else
// "Configured samples no longer match the native recording.".
std::expected<TelemetryFile, std::string> rebase_configured_samples(
    const TelemetryFile& configured, const TelemetryFile& native_recording);

}  // namespace kelvanor::telemetry
