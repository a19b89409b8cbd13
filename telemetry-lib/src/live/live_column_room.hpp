#pragma once

// The two halves of appending rows to a live outing that need no write lock:
// the rows arranged by column, and larger storage for the columns they would
// overflow. Under the write hold only pointers are exchanged and whole column
// pieces copied in, so snapshots never wait for per-value work.

#include <cstdint>
#include <memory>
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

// Larger copies of the columns that `rows` more would overflow. The columns
// are taken under a read hold by the state's only sample writer, so they
// cannot change before the copies are installed, and copied after it.
class ColumnRoom {
  public:
    ColumnRoom(const TelemetryFileState& state, std::uint64_t rows);
    // Makes the larger copies; needs no hold.
    void copy();
    ColumnRoom(ColumnRoom&&) = default;
    ColumnRoom& operator=(ColumnRoom&&) = default;
    ~ColumnRoom();

    // Swaps the copies in (under the write hold). The replaced columns stay
    // here and are freed with the room, after the hold.
    void install(TelemetryFileState& state);

  private:
    template <typename T>
    struct Grown {
        std::shared_ptr<const std::vector<T>> old;
        std::shared_ptr<const std::vector<T>> grown;
    };
    struct GrownChannel {
        std::size_t index = 0;
        ChannelValues old;
        ChannelValues grown;
    };

    Grown<double> times_;
    Grown<std::uint64_t> ids_;
    Grown<std::uint32_t> revisions_;
    Grown<std::optional<VideoPosition>> video_;
    std::vector<GrownChannel> channels_;
    std::uint64_t rows_ = 0;
};

}  // namespace kelvanor::telemetry
