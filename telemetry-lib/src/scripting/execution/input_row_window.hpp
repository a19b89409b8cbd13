#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "telemetry-lib/scripting/channels/outing_view.hpp"

namespace kelvanor::telemetry::scripting {

// Rows read together by a bounded pass.
inline constexpr std::size_t kInputWindowRows = 1024;

// The recorded inputs of a bounded pass, read a window of rows at a time so
// that a pass stopped at its deadline has read little more than it used.
// Inputs that are not recorded channels of the file have no source here and
// are read whole by the caller.
class InputRowWindow {
  public:
    struct Source {
        std::optional<ChannelName> recorded;
        bool time = false;
        bool windowed() const { return recorded || time; }
    };

    // The window covers no row until the first seek; rows stop at `row_limit`.
    InputRowWindow(const TelemetryFile& file, std::vector<Source> sources, std::size_t row_limit);

    // Moves the window to hold `row` (rows row..row+1023, within the limit)
    // unless it holds it already.
    void seek(std::size_t row);
    bool windowed(std::size_t input) const { return sources_[input].windowed(); }
    // The value of an input at a row of the window; nothing outside it.
    std::optional<double> value(std::size_t input, std::size_t row) const;

  private:
    const TelemetryFile& file_;
    std::vector<Source> sources_;
    std::vector<Column> values_;  // by input
    std::vector<double> times_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::size_t row_limit_;
};

// The window source of a channel on an outing: its recorded channel, the
// time column, or none.
InputRowWindow::Source window_source(const Channel& channel, const OutingView& outing);

}  // namespace kelvanor::telemetry::scripting
