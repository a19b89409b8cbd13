#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "telemetry-lib/scripting/channels/outing_view.hpp"

namespace kelvanor::telemetry::scripting {

// Rows read together by a bounded pass.
inline constexpr std::size_t kInputWindowRows = 1024;

// The inputs of a bounded pass, read a window of rows at a time so that a
// pass stopped at its deadline has read little more than it used. Recorded
// channels and the time are read from the outing's file, computed channels
// the outing answers row by row from the outing, and channels whose value at
// a row depends on other rows from a column computed once for the pass.
// Inputs without a source here are read by the caller.
class InputRowWindow {
  public:
    struct Source {
        std::optional<ChannelName> recorded;
        bool time = false;
        std::optional<ComputedChannel> per_row;
        std::shared_ptr<const Column> whole;
        bool windowed() const { return recorded || time || per_row || whole; }
    };

    // The window covers no row until the first seek; rows stop at
    // `row_limit`. The outing has at least one stored part.
    InputRowWindow(const OutingView& outing, std::vector<Source> sources, std::size_t row_limit);

    // Moves the window to hold `row` (rows row..row+1023, within the limit)
    // unless it holds it already.
    void seek(std::size_t row);
    bool windowed(std::size_t input) const { return sources_[input].windowed(); }
    // The value of an input at a row of the window; nothing outside it.
    std::optional<double> value(std::size_t input, std::size_t row) const;

  private:
    void read_recorded(const ChannelName& name, Column& column) const;
    void read_per_row(ComputedChannel channel, Column& column) const;
    void read_whole(const Column& whole, Column& column) const;

    const OutingView& outing_;
    const TelemetryFile& file_;
    std::vector<Source> sources_;
    std::vector<Column> values_;  // by input
    std::vector<double> times_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::size_t row_limit_;
};

// The window source of a channel on an outing when it reads no other row
// than its own: its recorded channel, the time column, or a computed channel
// the outing answers per row; none otherwise.
InputRowWindow::Source window_source(const Channel& channel, const OutingView& outing);

// Whether the outing answers a computed channel row by row (its value at a
// row reads that row alone).
bool computed_per_row(ComputedChannel channel);

}  // namespace kelvanor::telemetry::scripting
