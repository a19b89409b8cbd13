#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry {

using SourceIdentity = std::array<std::uint8_t, 16>;

// A frozen, transferable view of one sealed file: its header, then Rows
// chunks over the samples, Events chunks over the events and one End chunk.
//
// Capture keeps an immutable copy of the file's state (the columns and events
// are shared, so this copies no sample data), so later changes of the file
// never reach a publication that is under way: every chunk agrees with the
// header. A chunk that fails to encode makes the snapshot unusable; every
// later call returns the same error instead of skipping the chunk.
class RecordedSnapshot {
  public:
    // Refuses a live file ("A live file requires sealed input publication.")
    // and more than 512 channels ("Recorded analysis supports at most 512
    // channels per source.").
    static std::expected<RecordedSnapshot, std::string> capture(
        const StorageHandle& storage, const SourceIdentity& source_identity);
    // Only the channels of the mandatory names and the named dependencies, no
    // events and no video. More than 512 names are refused ("Projected
    // recorded dependencies exceed the source channel limit.").
    static std::expected<RecordedSnapshot, std::string> project(
        const StorageHandle& storage, const SourceIdentity& source_identity,
        const std::vector<ChannelName>& dependencies);

    const RecordedHeader& header() const { return header_; }
    bool projected() const { return projection_source_records_.has_value(); }
    // The sample the next Rows chunk starts at (the row count once they are sent).
    std::uint64_t next_row() const { return next_row_; }
    // Chunks produced from the start, End included.
    std::uint64_t record_count() const;
    // Makes chunk number `boundary` (0-based) the next one; a boundary past
    // the record count is refused and leaves the cursor where it was.
    std::expected<void, std::string> seek(std::uint64_t boundary);
    // The next chunk's compact bytes; nothing once End has been produced.
    std::expected<std::optional<std::vector<std::uint8_t>>, std::string> next_chunk();
    // The same, appended to `bytes` (a sender reuses one buffer for all
    // chunks); false, with nothing appended, once End has been produced.
    std::expected<bool, std::string> append_next_chunk(std::vector<std::uint8_t>& bytes);
    // The header's JSON form, with `projection_source_records` last for a
    // projection.
    json::Json header_json() const;

  private:
    RecordedSnapshot(StorageHandle storage, TelemetryFileState state, RecordedHeader header);

    std::uint64_t rows_per_chunk() const;
    void write_rows_chunk(std::vector<std::uint8_t>& bytes, std::uint64_t end) const;
    void write_events_chunk(std::vector<std::uint8_t>& bytes, std::uint64_t end) const;

    RecordedHeader header_;
    std::optional<std::uint64_t> projection_source_records_;
    std::vector<std::size_t> projection_;
    StorageHandle storage_;  // keeps the file alive while the snapshot exists
    TelemetryFileState state_;
    std::uint64_t next_row_ = 0;
    std::uint64_t next_event_ = 0;
    bool finished_ = false;
    std::optional<std::string> failure_;
};

}  // namespace kelvanor::telemetry
