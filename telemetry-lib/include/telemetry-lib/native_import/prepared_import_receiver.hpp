#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "telemetry-lib/laps/native_lap_transfer.hpp"
#include "telemetry-lib/laps/optimal_transfer.hpp"
#include "telemetry-lib/native_import/native_archive.hpp"
#include "telemetry-lib/native_import/native_import_decoder.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

namespace kelvanor::telemetry {

// What the analysis worker returns with a prepared import archive.
struct PreparedImportReceipt {
    std::uint64_t bytes = 0;
    std::string sha256;
    std::uint64_t laps = 0;
    // A frozen live source: its confirmed sample count at the captured boundary.
    std::optional<std::uint64_t> confirmed_prefix;
};

// A finished optimal-lap transfer: the lap, or none when there was none.
struct OptimalRecord {
    std::optional<OptimalLap> lap;
};

struct PreparedImport {
    std::vector<LapPtr> laps;
    OptimalRecord optimal;
    OptimalRecord global_optimal;
    FileHandle file;
};

// What a frozen live context keeps of the job that prepared it: the job's two retention
// handles.
struct FrozenRetention {
    std::shared_ptr<const void> first;
    std::shared_ptr<const void> second;
};

// The laps and the file of a frozen live source.
struct FrozenLiveImport {
    std::vector<LapPtr> laps;
    FileHandle file;

    // The file's storage keeps the retention for as long as it lives, and so for as long as any
    // of the laps does; the first retention given is kept, later ones are ignored.
    void set_retention(FrozenRetention retention) const;
};

// Receives a prepared import archive one frame per call: Samples until the
// file is complete, then the laps, the outing's optimal lap and the global
// optimal lap over the reference laps and the outing's laps, then End, where
// the length and digest must match the receipt. A failed call, and the call
// that returns the result, leave the receiver unusable.
class PreparedImportReceiver {
  public:
    // Nothing (call again) or the complete import after the End frame.
    std::expected<std::optional<PreparedImport>, std::string> receive_frozen_import();
    // The same for a frozen live source; the file keeps the confirmed count as
    // its input boundary.
    std::expected<std::optional<FrozenLiveImport>, std::string> receive_frozen_live_import();

  private:
    friend std::expected<PreparedImportReceiver, std::string> validate_prepared_import_receipt(
        NativeArchiveReader reader, const SourceIdentity& identity, TrackHandle track,
        const PreparedImportReceipt& receipt, std::vector<LapPtr> reference_laps);
    friend std::expected<PreparedImportReceiver, std::string> open_frozen_live_import(
        NativeArchiveReader reader, const SourceIdentity& identity, TrackHandle track,
        const PreparedImportReceipt& receipt, bool confirmed, std::uint64_t confirmed_count);

    PreparedImportReceiver(NativeArchiveFrames frames, NativeImportDecoder decoder);

    std::expected<void, std::string> take_samples(const std::vector<std::uint8_t>& payload);
    std::expected<void, std::string> take_laps(const std::vector<std::uint8_t>& payload);
    std::expected<void, std::string> take_optimal(const std::vector<std::uint8_t>& payload);
    std::expected<void, std::string> take_global_optimal(const std::vector<std::uint8_t>& payload);
    std::expected<PreparedImport, std::string> finish();

    NativeArchiveFrames frames_;
    NativeImportDecoder decoder_;
    std::optional<NativeLapDecoder> lap_decoder_;
    std::vector<LapPtr> reference_laps_;
    std::optional<std::vector<LapPtr>> laps_;
    std::optional<OptimalDecoder> optimal_decoder_;
    std::optional<OptimalDecoder> global_optimal_decoder_;
    std::optional<OptimalRecord> optimal_;
    std::optional<OptimalRecord> global_optimal_;
    TrackHandle track_;
    FileHandle file_;
    PreparedImportReceipt receipt_;
    bool unusable_ = false;
    bool live_ = false;
};

// Checks the receipt (18 bytes to 97 MiB, a 64-digit hexadecimal digest, at
// most 128 laps and 128 reference laps), opens the archive and checks that it
// belongs to the source.
std::expected<PreparedImportReceiver, std::string> validate_prepared_import_receipt(
    NativeArchiveReader reader, const SourceIdentity& identity, TrackHandle track,
    const PreparedImportReceipt& receipt, std::vector<LapPtr> reference_laps);

// The receipt's confirmed prefix must be the live confirmation captured with
// the native boundary; there are no reference laps.
std::expected<PreparedImportReceiver, std::string> open_frozen_live_import(
    NativeArchiveReader reader, const SourceIdentity& identity, TrackHandle track,
    const PreparedImportReceipt& receipt, bool confirmed, std::uint64_t confirmed_count);

// Whether a computed lower-case digest equals a receipt's digest in any case.
bool digest_matches(const std::string& computed, const std::string& expected);

}  // namespace kelvanor::telemetry
