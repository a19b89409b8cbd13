#pragma once

// The parts of appending rows to a live outing that need no write lock: the
// rows arranged by column, and larger storage for the columns, built ahead of
// need. Under the write hold only pointers are exchanged and whole column
// pieces copied in, so snapshots never wait for per-value work.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/akln/akln_messages.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"

namespace kelvanor::telemetry {

// Appended rows, one piece per per-row column of the outing.
struct AppendedColumns {
    std::vector<double> times;
    std::vector<std::uint64_t> ids;
    std::vector<std::uint32_t> revisions;
    VideoPositions video;  // filled only when the outing keeps video positions
    std::vector<ChannelValues> channels;

    std::uint64_t rows() const { return times.size(); }
};

// The shape of the columns rows are appended to.
struct ColumnShape {
    std::vector<ChannelType> channel_kinds;
    bool has_video = false;

    static ColumnShape of(const TelemetryFileState& state);
};

// The rows by column, each value in its channel's kind (a value the channel
// cannot hold is absent). Rows carry one value per channel.
AppendedColumns arrange_by_column(std::span<const AklnSampleRow> rows, const ColumnShape& shape);

// Appends the pieces to the state's columns. Copies whole pieces; with the
// room installed first, no column reallocates.
void append_columns(TelemetryFileState& state, const AppendedColumns& columns);

// Larger storage for an outing's per-row columns. A vector that outgrows its
// storage copies itself whole, and every snapshot would wait for that under
// the write lock; a copy made just before it (outside the lock) still stalls
// the frame that makes it (tens of milliseconds past 2^18 rows of 50
// channels). So once a column is half full its successor, twice as large, is
// started, and every frame copies a few of its settled rows into it and backs
// a few more of its pages; the column fills only after its successor holds
// nearly all of it, and the frame that would overflow it copies the rest and
// swaps it in under a write hold that only exchanges pointers.
//
// Owned by the outing, the state's only sample writer: what a read hold shows
// of the columns stays true until the outing writes, so the successors are
// filled from read holds, which snapshots share.
class ColumnRoom {
  public:
    ColumnRoom();
    ~ColumnRoom();
    ColumnRoom(const ColumnRoom&) = delete;
    ColumnRoom& operator=(const ColumnRoom&) = delete;

    // Under a read hold, before `rows` are appended: the first `settled` rows
    // no longer change. Every column that the rows would overflow gets its
    // successor completed; the others past half full get a few more rows,
    // unless they already have room for the `planned` rows the writer expects
    // in all (0: no plan).
    void prepare(const TelemetryFileState& state, std::uint64_t rows, std::uint64_t settled,
                 std::uint64_t planned = 0);
    // With no hold: backs a few more pages of the successors being built.
    void back_ahead(std::uint64_t rows);
    // Under the write hold: swaps the completed successors in. The replaced
    // columns stay here until release_replaced frees them.
    void install(TelemetryFileState& state);
    // With no hold: frees one of the columns that install replaced.
    void release_replaced();

  private:
    template <typename T>
    struct Successor {
        std::vector<T> values;  // [0, copied) hold the column's rows, the rest backs its pages
        std::uint64_t copied = 0;
        std::uint64_t length = 0;  // the column's length when completed
        bool complete = false;
    };
    struct ChannelColumn {
        std::optional<Successor<double>> floats;
        std::optional<Successor<std::int64_t>> ints;
        std::optional<ChannelValues> ready;  // the completed successor
    };

    template <typename T>
    static void prepare_one(std::optional<Successor<T>>& successor, std::span<const T> column,
                            std::uint64_t capacity, std::uint64_t rows, std::uint64_t settled,
                            std::uint64_t planned);
    template <typename T>
    void install_one(std::optional<Successor<T>>& successor,
                     std::shared_ptr<const std::vector<T>>& target);

    std::optional<Successor<double>> times_;
    std::optional<Successor<std::uint64_t>> ids_;
    std::optional<Successor<std::uint32_t>> revisions_;
    std::optional<Successor<std::optional<VideoPosition>>> video_;
    std::vector<ChannelColumn> channels_;
    std::deque<std::shared_ptr<const void>> replaced_;  // freed one a frame
};

}  // namespace kelvanor::telemetry
