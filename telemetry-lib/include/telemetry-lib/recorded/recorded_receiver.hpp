#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "telemetry-lib/recorded/recorded_chunk.hpp"
#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"

namespace kelvanor::telemetry {

// Checks a recorded header against itself and builds the empty file it
// describes: the stream header must pass the live stream's header checks
// (their texts are passed on), every assigned role must name a channel, and
// the configuration must bind the roles and the source units consistently.
std::expected<StorageHandle, std::string> open_recorded_file(const RecordedHeader& header);

// Rebuilds a file from the chunks of a recorded publication, one chunk per
// call, in the order they were produced. While chunks arrive the file is live
// with an input boundary of 0, so its readers see no samples; the End chunk
// seals it.
//
// Every check of a chunk (its dimensions, its timestamps and distances, the
// value kind of each column, its event count) runs before anything changes, so
// a refused chunk leaves the file exactly as the last accepted chunk left it,
// and the publication may go on with the right chunk.
class ColumnRoom;

class RecordedReceiver {
  public:
    // The columns get room for the announced rows.
    static std::expected<RecordedReceiver, std::string> begin(RecordedHeader header);

    // Nothing after a Rows or Events chunk; the completed file's handle after
    // the End chunk.
    std::expected<std::optional<StorageHandle>, std::string> apply_chunk(
        std::span<const std::uint8_t> bytes);

    const RecordedHeader& header() const { return header_; }
    const StorageHandle& storage() const { return storage_; }
    bool finished() const { return finished_; }
    // How long the last apply_chunk held the file's write lock (zero when it
    // was refused before taking it), for watching how long readers can wait.
    std::chrono::nanoseconds last_write_hold() const { return last_write_hold_; }

  private:
    RecordedReceiver(RecordedHeader header, StorageHandle storage);

    std::expected<void, std::string> apply_rows(RecordedRows& rows);
    // Every check of a Rows chunk; the last present distance after it.
    std::expected<std::optional<double>, std::string> check_rows(
        const RecordedRows& rows, const TelemetryFileState& state) const;
    std::expected<void, std::string> apply_events(const RecordedEvents& events);
    std::expected<StorageHandle, std::string> apply_end();

    RecordedHeader header_;
    std::optional<double> last_distance_;
    StorageHandle storage_;
    bool finished_ = false;
    std::chrono::nanoseconds last_write_hold_{0};
    // Larger storage for columns that grow as rows arrive, built outside the
    // write lock.
    std::shared_ptr<ColumnRoom> column_room_;
};

}  // namespace kelvanor::telemetry
