#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/telemetry_sources/recorded_query.hpp"
#include "kelvanor-application/telemetry_sources/recorded_snapshot_service.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::application {

// A resumable producer of the chunks or pages that answer one request. It owns
// what it captured, so it may outlive the publication and run on any thread.
class RecordedJob {
  public:
    virtual ~RecordedJob() = default;
    // The next chunk; nothing once the job is done.
    virtual std::expected<std::optional<std::vector<std::uint8_t>>, ApplicationError> step() = 0;
};

// A completed recording as the telemetry source registry sees it. Immutable
// and shared; every answer that needs work is a job the registry runs later,
// and a refused request leaves the publication and the storage as they were.
class RecordedSourcePublication {
  public:
    // `transfer_chunk_count` is the capture's count when the publication is built.
    RecordedSourcePublication(telemetry::TelemetryFile storage,
                              std::array<std::uint8_t, 16> source_identity,
                              std::uint64_t transfer_chunk_count,
                              std::shared_ptr<const RecordedSnapshotService> snapshots,
                              std::optional<std::vector<telemetry::ChannelName>> selection = {});

    std::uint64_t transfer_chunk_count() const { return transfer_chunk_count_; }
    const std::array<std::uint8_t, 16>& source_identity() const { return source_identity_; }
    const std::optional<std::vector<telemetry::ChannelName>>& selection() const {
        return selection_;
    }

    // Captures the source (the selected channels and their dependencies when
    // there is a selection) and starts its transfer at `through`. Capture and
    // start refusals, and a failing step, are `unavailable`.
    std::expected<std::unique_ptr<RecordedJob>, ApplicationError> transfer(
        std::uint64_t through) const;

    // A job for an events page or a page of recorded values; nothing for a
    // query this recording does not answer. The selection does not narrow a
    // query: its channels are the ones the page lists. Argument and storage
    // refusals are `invalid_arguments`; a failing step is `limit_exceeded` for
    // events and `unavailable` for values.
    std::expected<std::optional<std::unique_ptr<RecordedJob>>, ApplicationError> query(
        const Json& arguments) const;

    struct Projection {
        Json record;
        std::shared_ptr<const RecordedSourcePublication> publication;
    };
    // The projection record of the channels and a publication narrowed to
    // them (same storage and identity, the projection's chunk count). A capture
    // refusal is `unavailable`, a record that cannot be built `internal`.
    std::expected<Projection, ApplicationError> project(
        const std::vector<telemetry::ChannelName>& channels) const;

  private:
    telemetry::TelemetryFile storage_;
    std::array<std::uint8_t, 16> source_identity_;
    std::uint64_t transfer_chunk_count_ = 0;
    std::shared_ptr<const RecordedSnapshotService> snapshots_;
    std::optional<std::vector<telemetry::ChannelName>> selection_;
};

}  // namespace kelvanor::application
