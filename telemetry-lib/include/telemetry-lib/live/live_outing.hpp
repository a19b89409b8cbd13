#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/live/gap_lap_tracker.hpp"
#include "telemetry-lib/live/live_snapshot.hpp"
#include "telemetry-lib/live/live_stream_error.hpp"
#include "telemetry-lib/live/samples_change.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"

namespace kelvanor::telemetry {

class ColumnRoom;

// How a frame changed the outing's laps: appended laps or a grown running
// lap, values of laps from an index on, laps replaced from an index on, or the
// running lap closed at the end of the session.
struct LapChange {
    enum class Kind : std::uint8_t { None, Extended, LapValues, LapsReplaced, Finished };
    Kind kind = Kind::None;
    std::uint64_t from = 0;  // LapValues and LapsReplaced

    friend bool operator==(const LapChange&, const LapChange&) = default;
};

// A lap state prepared off the outing for a change of track.
struct LiveLapState {
    std::optional<GapLapTracker> tracker;
    std::vector<LapPtr> laps;
    std::uint64_t sealed_lap_count = 0;
};

// What one applied frame changed, for the views to refresh.
struct LiveFrameOutcome {
    std::optional<AklnStateSnapshot> state_snapshot;
    std::optional<AklnTimingDelta> timing_delta;
    LapChange lap_change;
    std::vector<EventHandle> events;
    std::vector<std::uint64_t> discontinuities;
    std::optional<SamplesChange> samples;
    std::optional<AklnGap> gap;
    std::uint64_t lap_count = 0;
    bool has_current_lap = false;
    bool ended = false;
    bool closed = false;

    // Folds a newer outcome into this one before publishing: lists appended,
    // sample changes merged, the stronger lap change (with `from_lap`, the
    // smallest index of the folded outcomes), the newer state otherwise.
    void merge(LiveFrameOutcome newer, std::uint64_t from_lap);
};

// A declared-missing range of sample ids, keyed by its first id.
struct LiveGapRange {
    std::uint64_t last = 0;
    bool discontinuity = false;
};

// A telemetry source that grows while live stream frames arrive. It checks
// each frame against the protocol state (header, epoch, sequence, pending,
// missing and accepted sample ids, the mutable tail), applies it to its file
// and reports what changed. A refused frame leaves the outing and its file as
// they were. Samples below the sealed count never change again, so readers
// may take snapshots of them at any time.
class LiveOuting {
  public:
    static constexpr double tail_window_seconds = 2.0;
    static constexpr std::uint64_t tail_max_samples = 2048;
    // Rows above a hole wait in memory until the hole is filled or declared
    // missing; a frame that would leave more waiting (by count, or by the
    // bytes its schema's rows take) is refused and changes nothing.
    static constexpr std::uint64_t max_waiting_rows = 65'536;
    static constexpr std::uint64_t max_waiting_bytes = std::uint64_t{64} << 20;

    // Refuses a header that fails the stream header checks.
    LiveOuting(LiveOuting&&) = default;
    LiveOuting& operator=(LiveOuting&&) = default;
    // One owner per outing: a copy would write into the same file.
    LiveOuting(const LiveOuting&) = delete;
    LiveOuting& operator=(const LiveOuting&) = delete;

    static std::expected<LiveOuting, LiveStreamError> create(const AklnStreamHeader& header);

    // False for the accepted header again, true for a new epoch of the same
    // session (which then waits for a state checkpoint).
    std::expected<bool, LiveStreamError> accept_header(const AklnStreamHeader& header);
    void await_checkpoint();
    std::expected<LiveFrameOutcome, LiveStreamError> apply_frame(const AklnFrame& frame);
    // Ends the session: the file's input boundary is cleared.
    LiveFrameOutcome finish();
    // Stops reception where it is, once the connection failed for good: no frame follows, so the
    // samples held are final and the file is no longer sealed at an input boundary; rows waiting
    // above a hole are dropped. The laps stay as found, a running lap open.
    LiveFrameOutcome stop_reception();

    // Laps against a track's finish line from now on; every lap is found anew. Without a track
    // (or one without a finish line) the stream's own finish point times them, else the whole
    // outing is the running lap.
    LiveFrameOutcome set_finish_track(TrackHandle track);
    LiveLapState prepare_lap_state(TrackHandle track) const;
    LiveFrameOutcome install_lap_state(LiveLapState state);
    const std::vector<LapPtr>& laps() const { return laps_; }
    const std::optional<Lap>& current_lap() const { return current_lap_; }
    const PersistentMap<std::uint64_t, GapCrossing>& crossings() const { return crossings_; }

    LiveSnapshot snapshot_range(std::uint64_t first, std::uint64_t last) const;
    LiveSnapshot snapshot() const;
    const StorageHandle& storage() const { return storage_; }
    std::uint64_t sealed_count() const { return sealed_count_; }
    std::uint64_t next_sample_id() const { return next_sample_id_; }
    std::optional<std::uint64_t> watermark() const { return watermark_; }
    const std::map<std::uint64_t, LiveGapRange>& gaps() const { return gaps_; }
    const std::map<std::uint64_t, AklnSampleRow>& pending() const { return pending_; }

    // The first position that may still be corrected: the samples of the last
    // 2 seconds, never more than the last 2048.
    std::uint64_t mutable_tail_start() const;
    // How many rows may wait above a hole with this outing's schema.
    std::uint64_t waiting_row_limit() const;

  private:
    LiveOuting(AklnStreamHeader header, StorageHandle storage);

    struct Drained;
    LiveFrameOutcome outcome() const;
    std::expected<void, LiveStreamError> check_sequence(const AklnFrame& frame) const;
    std::expected<LiveFrameOutcome, LiveStreamError> apply_message(const AklnMessage& message);
    std::expected<LiveFrameOutcome, LiveStreamError> apply_gap(const AklnGap& gap);
    std::expected<LiveFrameOutcome, LiveStreamError> apply_watermark(const AklnWatermark& mark);
    LiveFrameOutcome apply_checkpoint(const AklnStateSnapshot& snapshot);
    std::expected<LiveFrameOutcome, LiveStreamError> apply_end(const AklnEnd& end);
    std::expected<LiveFrameOutcome, LiveStreamError> apply_events(const AklnEvents& events);
    std::optional<std::uint64_t> first_unresolved(std::uint64_t through) const;
    void merge_gap(std::uint64_t first, std::uint64_t last, bool discontinuity);
    void after_frame(std::uint64_t sequence, LiveFrameOutcome& outcome);

    // Laps.
    void update_laps_after_samples(const std::optional<SamplesChange>& change,
                                   LiveFrameOutcome& outcome);
    void apply_producer_timing(const std::set<std::uint64_t>& instants, LiveFrameOutcome& outcome);
    void append_tracked_laps();
    void refresh_running_lap();
    void seal();
    void finish_laps(LiveFrameOutcome& outcome, bool from_end);
    void fill_lap_fields(LiveFrameOutcome& outcome) const;
    Lap whole_outing_lap(std::uint64_t samples) const;

    // Sample batches.
    std::expected<std::optional<SamplesChange>, LiveStreamError> apply_samples(
        const std::vector<AklnSampleRow>& rows);
    std::expected<std::optional<SamplesChange>, LiveStreamError> append_ready_rows(
        std::map<std::uint64_t, AklnSampleRow> batch = {});
    std::expected<std::optional<SamplesChange>, LiveStreamError> append_drained(
        std::map<std::uint64_t, AklnSampleRow> batch, const Drained& drained);
    std::expected<std::optional<SamplesChange>, LiveStreamError> correct_and_drain(
        const std::vector<const AklnSampleRow*>& rows);
    // Checks `drained`, the rows to be appended after the corrections, against
    // the corrected file before writing anything.
    std::expected<std::optional<SamplesChange>, LiveStreamError> apply_corrections(
        const std::vector<const AklnSampleRow*>& rows, std::span<const AklnSampleRow> drained);
    SamplesChange write_corrections(const std::map<std::uint64_t, AklnSampleRow>& recorded,
                                    TelemetryFileState& state) const;
    Drained drain(const std::map<std::uint64_t, AklnSampleRow>& batch) const;
    std::expected<void, LiveStreamError> check_waiting_rows(
        const std::map<std::uint64_t, AklnSampleRow>& batch, const Drained& drained) const;
    std::expected<SamplesChange, LiveStreamError> append_rows(const Drained& drained);

    // Larger storage for the columns, built a little every frame.
    struct ColumnRoomSlot {
        std::unique_ptr<ColumnRoom> room;
        ColumnRoomSlot();
        ~ColumnRoomSlot();
        ColumnRoomSlot(ColumnRoomSlot&&) noexcept;
        ColumnRoomSlot& operator=(ColumnRoomSlot&&) noexcept;
    };

    AklnStreamHeader header_;
    std::optional<std::uint64_t> last_sequence_;
    std::optional<std::uint64_t> watermark_;
    StorageHandle storage_;
    std::map<std::uint64_t, AklnSampleRow> pending_;
    std::map<std::uint64_t, LiveGapRange> gaps_;
    std::uint64_t next_sample_id_ = 0;
    std::uint64_t sealed_count_ = 0;
    ColumnRoomSlot column_room_;
    ProducerLapIndex producer_laps_;
    std::optional<GapLapTracker> lap_tracker_;
    std::optional<GapLapTracker> sealed_tracker_;
    std::uint64_t sealed_lap_count_ = 0;
    std::optional<Lap> current_lap_;
    std::vector<LapPtr> laps_;
    PersistentMap<std::uint64_t, GapCrossing> crossings_;
    std::shared_ptr<const TelemetryFile> file_;
    std::size_t distance_channel_ = 0;
    std::optional<std::size_t> latitude_channel_;
    std::optional<std::size_t> longitude_channel_;
    std::optional<PositionRange> pending_segment_starts_;
    bool discontinuity_pending_ = false;
    bool ended_ = false;
    bool closed_ = false;
    bool awaiting_checkpoint_ = false;
};

// Same id, revision, time and video (bit for bit) and the same values.
bool rows_equal(const AklnSampleRow& a, const AklnSampleRow& b);

}  // namespace kelvanor::telemetry
