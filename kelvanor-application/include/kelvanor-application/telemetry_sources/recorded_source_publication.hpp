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

// The recording's raw projection of rows (offset, rows and channels already
// checked by the query): a job, or the projection's refusal text.
class RecordedRowsProjection {
  public:
    virtual ~RecordedRowsProjection() = default;
    virtual std::expected<std::unique_ptr<RecordedJob>, std::string> prepare(
        const telemetry::TelemetryFile& storage, const RecordedRowsRequest& request) const = 0;
};

// A completed recording as the telemetry source registry sees it. Immutable
// and shared; every answer that needs work is a job the registry runs later,
// and a refused request leaves the publication and the storage as they were.
class RecordedSourcePublication {
  public:
    RecordedSourcePublication(telemetry::TelemetryFile storage,
                              std::array<std::uint8_t, 16> source_identity,
                              std::uint64_t transfer_chunk_count,
                              std::shared_ptr<const RecordedRowsProjection> rows,
                              std::optional<std::vector<telemetry::ChannelName>> selection = {});

    std::uint64_t transfer_chunk_count() const { return transfer_chunk_count_; }
    const std::array<std::uint8_t, 16>& source_identity() const { return source_identity_; }
    const std::optional<std::vector<telemetry::ChannelName>>& selection() const {
        return selection_;
    }

    // A job for an events page or a page of recorded values; nothing for a
    // query this recording does not answer. The selection does not narrow a
    // query: its channels are the ones the page lists. Argument and storage
    // refusals are `invalid_arguments`; a step of an events job that runs over
    // the projection's limits fails with `limit_exceeded`.
    std::expected<std::optional<std::unique_ptr<RecordedJob>>, ApplicationError> query(
        const Json& arguments) const;

  private:
    telemetry::TelemetryFile storage_;
    std::array<std::uint8_t, 16> source_identity_;
    std::uint64_t transfer_chunk_count_ = 0;
    std::shared_ptr<const RecordedRowsProjection> rows_;
    std::optional<std::vector<telemetry::ChannelName>> selection_;
};

}  // namespace kelvanor::application
