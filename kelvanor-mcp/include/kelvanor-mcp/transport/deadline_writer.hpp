#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::mcp {

inline constexpr std::chrono::seconds output_stall_limit{2};

enum class WriteFailure {
    stalled,   // "MCP output stalled": output waited 2 s without being taken
    gave_up,   // the caller's own deadline passed first
    io_error,  // the descriptor failed
};

struct WriteError {
    WriteFailure kind = WriteFailure::io_error;
    std::string text;
};

// The writer on standard output (a descriptor of its own, duplicated from the
// process's). A message is written whole and flushed in one call; the stall
// deadline starts with the first write after the last completed one and ends
// when a write completes, so every message must reach the descriptor within
// 2 s of its first attempt. Once it has fired it stays fired: every later write
// fails at once with "MCP output stalled".
class DeadlineWriter {
  public:
    using Clock = std::chrono::steady_clock;

    // Takes ownership of the descriptor and makes it non-blocking.
    explicit DeadlineWriter(int fd);
    ~DeadlineWriter();
    DeadlineWriter(const DeadlineWriter&) = delete;
    DeadlineWriter& operator=(const DeadlineWriter&) = delete;

    // Writes all bytes, giving up at `give_up` (the send's own limit) or at
    // the stall deadline, whichever comes first.
    std::expected<void, WriteError> write_all(std::string_view bytes, Clock::time_point give_up);

  private:
    int fd_ = -1;
    std::optional<Clock::time_point> deadline_;
    bool stalled_ = false;
};

// A duplicate of the standard-output descriptor, close-on-exec.
std::expected<int, std::string> duplicate_standard_output();

}  // namespace kelvanor::mcp
