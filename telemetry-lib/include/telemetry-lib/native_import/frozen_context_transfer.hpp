#pragma once

// The frozen copy of a live source: its samples and a selection of its laps,
// written as one native import archive that the desktop program reads back
// as a prepared live import (open_frozen_live_import).

#include <cstdint>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/native_import/prepared_import_receiver.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"

namespace kelvanor::telemetry {

inline constexpr std::size_t frozen_context_lap_limit = 128;

// Where and until when the archive is written.
struct FrozenContextOutput {
    // The file the caller created for the archive, open for writing. The
    // transfer takes it over and closes it on every path; what it wrote stays.
    std::FILE* file = nullptr;
    // On the calling thread's execution clock; a write at or after it is
    // refused with `timeout_text`, the header's too.
    ExecutionInstant deadline;
    std::string timeout_text;
};

// Copies the source under one read lock (its columns shared, its confirmed
// prefix remembered), then writes its samples, the laps, an optimal and a
// global optimal section without a lap, and the End frame. Refuses a deadline
// already passed or reached between sections ("Frozen context transfer was
// cancelled."), more than 128 laps or a lap of another storage ("Frozen
// context requires at most 128 laps from the exact source."); the writers'
// own refusals are passed on. The receipt's `laps` counts the laps given.
std::expected<PreparedImportReceipt, std::string> transfer_frozen_context(
    const StorageHandle& source, const std::vector<Lap>& laps, const SourceIdentity& identity,
    const FrozenContextOutput& output);

}  // namespace kelvanor::telemetry
