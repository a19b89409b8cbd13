#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/recorded/recorded_chunk.hpp"
#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"
#include "telemetry-lib/telemetry_files/video_position.hpp"

namespace kelvanor::telemetry {

// Checks a recorded header against itself and builds the empty file it
// describes: the stream header must pass the live stream's header checks
// (their texts are passed on), every assigned role must name a channel, and
// the configuration must bind the roles and the source units consistently.
std::expected<StorageHandle, std::string> open_recorded_file(const RecordedHeader& header);

// The parts of the rows that a column transfer carries, the fast form of the
// Rows chunks for a large outing: each part in row order, as the raw
// little-endian elements of the file's own columns.
enum class RecordedColumnPart : std::uint8_t {
    timestamps = 0,        // 8-byte floats, one a row
    sample_ids = 1,        // 8-byte unsigned, one a row
    sample_revisions = 2,  // 4-byte unsigned, one a row
    values = 3,            // one channel's 8-byte values in its kind, one a row
    presence = 4,          // one channel's bitmap, 64 rows a word; absent: every row present
    gaps = 5,              // the segment starts, ascending; absent: none
    video_times = 6,       // 8-byte floats, one a row; only, and then always, for a file with video
    video_presence = 7,    // bitmap of the rows with video; absent: every row
};
inline constexpr std::uint8_t recorded_column_part_count = 8;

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
    // With `columns_follow`, the columns are sized for the announced rows at
    // once (the column transfer writes them in place); should Rows chunks come
    // instead, the sizing is given up at the first one. Otherwise the columns
    // only get room for the announced rows.
    static std::expected<RecordedReceiver, std::string> begin(RecordedHeader header,
                                                              bool columns_follow = false);

    // Nothing after a Rows or Events chunk; the completed file's handle after
    // the End chunk.
    std::expected<std::optional<StorageHandle>, std::string> apply_chunk(
        std::span<const std::uint8_t> bytes);

    // The column transfer, in place of every Rows chunk: where the bytes of
    // elements [first, first + count) of a part go (`channel` names the
    // channel of values and presence). The columns are sized for the
    // announced rows at the first call and written in place by the caller;
    // each part must arrive in order, presence and gaps whole at once. Until
    // finish_columns the storage must have no other reader. A refusal
    // ("Invalid recorded column block.") makes the publication unusable.
    std::expected<std::span<std::uint8_t>, std::string> column_target(RecordedColumnPart part,
                                                                      std::uint32_t channel,
                                                                      std::uint64_t first,
                                                                      std::uint64_t count);
    // Checks the written columns as the Rows chunks are checked (same texts)
    // once every row of every column is there; the Events and End chunks
    // follow as usual.
    std::expected<void, std::string> finish_columns();
    bool columns_finished() const { return fill_ && fill_->finished; }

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

    // Progress of a column transfer: elements written of each part.
    struct ColumnFill {
        std::span<std::uint8_t> time_bytes, id_bytes, revision_bytes;
        std::uint64_t timestamps = 0;
        std::uint64_t sample_ids = 0;
        std::uint64_t sample_revisions = 0;
        std::vector<std::span<std::uint8_t>> value_bytes;
        std::vector<std::uint64_t> values;
        std::vector<std::vector<std::uint64_t>> presence;
        std::vector<bool> presence_sent;
        std::vector<std::uint64_t> gaps;
        bool gaps_sent = false;
        std::vector<double> video_times;
        std::uint64_t video_written = 0;
        std::vector<std::uint64_t> video_presence;
        bool video_presence_sent = false;
        bool has_video = false;
        bool finished = false;
    };
    std::expected<void, std::string> start_columns();
    // True when the columns are sized but nothing has been written to them.
    bool columns_untouched() const;
    void give_up_columns();
    std::expected<std::span<std::uint8_t>, std::string> next_column_bytes(RecordedColumnPart part,
                                                                          std::uint32_t channel,
                                                                          std::uint64_t first,
                                                                          std::uint64_t count);
    std::expected<void, std::string> check_filled_columns();
    static VideoPositions video_positions_of(const ColumnFill& fill, std::uint64_t rows);

    RecordedHeader header_;
    std::optional<double> last_distance_;
    StorageHandle storage_;
    bool finished_ = false;
    std::optional<ColumnFill> fill_;
    bool failed_ = false;
    std::chrono::nanoseconds last_write_hold_{0};
    // Larger storage for columns that grow as rows arrive, built outside the
    // write lock.
    std::shared_ptr<ColumnRoom> column_room_;
};

}  // namespace kelvanor::telemetry
