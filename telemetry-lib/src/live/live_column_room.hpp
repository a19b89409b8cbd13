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
// channels). So once a column is three quarters full its successor, twice as
// large, is started, and every frame copies a few of its settled rows into
// it; the column fills only after its successor holds nearly all of it, and
// the frame that would overflow it copies the rest and swaps it in under a
// write hold that only exchanges pointers. A swapped-in column's pages are
// backed only a little ahead of its rows (64 KiB), so a column and its
// successor hold about as much memory as their rows.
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
    // successor completed; the others past three quarters full get a few
    // more rows, unless they already have room for the `planned` rows the
    // writer expects in all (0: no plan).
    void prepare(const TelemetryFileState& state, std::uint64_t rows, std::uint64_t settled,
                 std::uint64_t planned = 0);
    // With no hold: backs the pages that the `rows` given to prepare will be
    // written to in swapped-in columns, so that appending them faults in no
    // page under the write hold.
    void back_ahead(std::uint64_t rows);
    // Under the write hold: swaps the completed successors in. The replaced
    // columns stay here until release_replaced frees them.
    void install(TelemetryFileState& state);
    // With no hold: frees the columns that install replaced, all of them or,
    // given a budget, those that fit it (at least one) and the rest later.
    void release_replaced(std::uint64_t budget_bytes = ~std::uint64_t{0});

  private:
    template <typename T>
    struct Successor {
        std::vector<T> values;  // the column's first rows
        // When completed: the column's storage and length, which must still
        // be the column's when the successor is swapped in.
        const void* source = nullptr;
        std::uint64_t length = 0;
        bool complete = false;
    };
    struct ChannelColumn {
        std::optional<Successor<double>> floats;
        std::optional<Successor<std::int64_t>> ints;
        std::optional<ChannelValues> ready;  // the completed successor
        const void* ready_source = nullptr;  // the storage of the column it replaces
    };
    // The storage a column's next rows are appended to, in bytes. Only the
    // storage of a swapped-in successor is backed here (up to `backed`): the
    // rest is the writer's, backed as it chose.
    struct AppendTarget {
        const void* data = nullptr;
        std::size_t element = 0;
        std::size_t used = 0;
        std::size_t capacity = 0;
        std::size_t backed = 0;
    };
    struct Replaced {
        std::shared_ptr<const void> column;
        std::uint64_t bytes = 0;
    };

    template <typename T>
    static void prepare_one(std::optional<Successor<T>>& successor, std::span<const T> column,
                            std::uint64_t capacity, std::uint64_t rows, std::uint64_t settled,
                            std::uint64_t planned);
    // Where the rows go: the completed successor, or else the column itself.
    template <typename T>
    void note_target(AppendTarget& target, const std::optional<Successor<T>>& successor,
                     std::span<const T> column, std::uint64_t capacity);
    template <typename T>
    void install_one(std::optional<Successor<T>>& successor,
                     std::shared_ptr<const std::vector<T>>& target);

    std::optional<Successor<double>> times_;
    std::optional<Successor<std::uint64_t>> ids_;
    std::optional<Successor<std::uint32_t>> revisions_;
    std::optional<Successor<std::optional<VideoPosition>>> video_;
    std::vector<ChannelColumn> channels_;
    std::vector<AppendTarget> targets_;  // times, ids, revisions, video, then the channels
    std::size_t next_backed_ahead_ = 0;  // the target whose pages are backed ahead first
    std::deque<Replaced> replaced_;
};

}  // namespace kelvanor::telemetry
