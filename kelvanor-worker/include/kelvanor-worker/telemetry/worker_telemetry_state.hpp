#pragma once

// The telemetry the worker holds between requests: the sources the desktop
// program has admitted through `__input`, and the durations that earlier
// preparation requests charge to the next query.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/sealed_input/sealed_input.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-worker/telemetry/event_transfer_reader.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/live/live_outing.hpp"
#include "telemetry-lib/recorded/raw_page_receiver.hpp"
#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/recorded/recorded_receiver.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_stream_header.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::worker {

using application::InputDecision;
using application::Json;
using application::Uuid;

// A record being put together from the fragments that carry it.
struct PendingRecord {
    std::optional<std::uint64_t> native_revision{};
    std::uint64_t ordinal = 0;
    std::uint64_t total = 0;
    InputDecision decision = InputDecision::abandoned;
    std::vector<std::uint8_t> bytes{};  // reserved at `total` when the record starts
};

// A recorded source's publication, from its header to its End chunk.
struct RecordedAdmission {
    telemetry::RecordedHeader header{};
    std::optional<telemetry::RecordedReceiver> publication{};  // empty once it has ended
    // Present for a reduced projection of a larger recording: the boundary of
    // the original publication.
    std::optional<std::uint64_t> projection_source_records{};
    std::optional<std::vector<telemetry::AklnChannel>> projection_catalog{};
};

// The derived telemetry of a query's request math channels.
struct MathOverlay {
    telemetry::StorageHandle telemetry;
    std::vector<telemetry::LapPtr> laps{};
    // A live outing's lap context, over the derived telemetry: its open lap and
    // sealed boundary, so that the math does not change what the laps are.
    std::optional<telemetry::Lap> current_lap{};
    std::optional<std::uint64_t> mutable_boundary{};
    Json description = Json::array();
};

struct AdmittedSource {
    telemetry::AklnStreamHeader stream_header{};
    // A recorded source keeps one too, holding the stream header only.
    telemetry::LiveOuting live_outing;
    std::optional<std::uint64_t> native_revision{};
    std::optional<std::uint64_t> context_revision{};
    std::optional<RecordedAdmission> recorded{};
    std::optional<telemetry::StorageHandle> completed_storage{};
    std::vector<telemetry::LapPtr> recorded_laps{};
    std::optional<PendingRecord> pending{};
    std::optional<Json> download{};
    std::uint64_t accepted_ordinal = 0;
    std::uint64_t accepted_bytes = 0;
    std::uint64_t recorded_bytes_without_rows = 0;
    std::shared_ptr<const MathOverlay> math_overlay{};
    bool disconnected = false;
    std::optional<Uuid> track{};
    std::optional<Uuid> track_definition{};

    bool is_recorded() const { return recorded.has_value(); }
    bool is_reduced() const { return recorded && recorded->projection_source_records; }
};

inline constexpr std::size_t max_admitted_sources = 4;
inline constexpr std::uint64_t telemetry_cache_budget_bytes = 402'653'184;  // 384 MiB

// The last request math overlay of a source and what it was computed for.
struct MathCacheEntry {
    Json key;
    std::shared_ptr<const MathOverlay> overlay;
};

// A raw page of a recorded package as the desktop program streams it for one
// projection: its records assembled from fragments and read as they complete,
// by the raw page reader unless the first record marks an event transfer.
struct RawPageState {
    Uuid source{};
    std::uint64_t through = 0;  // the last record completed and read
    std::optional<PendingRecord> pending{};
    std::variant<telemetry::RawPageReceiver, EventTransferReader> decoder{};
};

struct WorkerTelemetryState {
    std::map<Uuid, AdmittedSource> sources{};  // ordered by the ids' bytes
    std::optional<RawPageState> raw_page{};
    std::map<std::uint64_t, Json> stored_raw_batches{};
    std::uint64_t stored_raw_batch_bytes = 0;
    std::chrono::nanoseconds preparation_duration{0};
    std::chrono::nanoseconds deferred_duration{0};
    std::map<Uuid, MathCacheEntry> math_cache{};
};

}  // namespace kelvanor::worker
