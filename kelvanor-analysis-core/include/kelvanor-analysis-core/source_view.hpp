#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_stream_header.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"

namespace kelvanor::analysis {

using application::Uuid;

enum class SourceForm : std::uint8_t { live, recorded, reduced };

// The read-only view through which the analyses read one held source: the
// telemetry to use, the laps that belong to it and its identities. Built for
// one query and dropped with it; the lap list is borrowed.
struct SourceView {
    std::optional<std::uint64_t> native_revision{};
    std::optional<std::uint64_t> context_revision{};
    telemetry::StorageHandle telemetry;
    const std::vector<telemetry::LapPtr>* laps = nullptr;
    // The open lap of a live outing, listed after the recorded laps.
    std::optional<telemetry::Lap> current_lap{};
    Uuid source{};
    SourceForm form = SourceForm::recorded;
    // A reduced source: the stream's channels and the original catalog.
    std::vector<telemetry::AklnChannel> reduced_channels{};
    std::optional<std::vector<telemetry::AklnChannel>> projection_catalog{};
    std::optional<Uuid> track{};
    bool disconnected = false;
    // Samples from here on may still change (a live outing's tail); none for
    // a sealed source.
    std::optional<std::uint64_t> mutable_boundary{};

    // The recorded laps, then the open lap.
    std::size_t lap_count() const;
    const telemetry::Lap& lap(std::size_t index) const;
    // The track the laps were timed against; none before the first lap.
    telemetry::TrackHandle lap_track() const;
};

// A reference lap as a query names it: the view of the outing that holds it
// (the analysed outing itself or another on the same track) and its identity.
struct ReferenceLapRequest {
    const SourceView* view = nullptr;
    Uuid lap{};
};

}  // namespace kelvanor::analysis
