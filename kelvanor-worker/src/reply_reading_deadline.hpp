#pragma once

// A reply is delivered once the reader has taken it from the reply pipe, and
// that must happen within the reply time limit: a reader that leaves a reply
// in the pipe longer has stopped reading, and the worker ends without writing
// anything more. Replies go out without waiting for the reader; what the
// reader has taken is the bytes written less those still in the pipe, checked
// before each write and by a timer when a reply's limit runs out, so that a
// worker waiting for its next request ends too. Output that is not a pipe has
// no such count: there only the write itself is timed.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "kelvanor-application/async/runtime.hpp"

namespace kelvanor::worker {

class ReplyReadingDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    // `input` is cancelled with the output once a reply went unread, so that
    // a wait for the next request ends at once.
    ReplyReadingDeadline(application::IpcStream& output, application::IpcStream& input);
    ~ReplyReadingDeadline();
    ReplyReadingDeadline(const ReplyReadingDeadline&) = delete;
    ReplyReadingDeadline& operator=(const ReplyReadingDeadline&) = delete;

    // `bytes` were just written; the reader must have taken them by `due`.
    void written(std::size_t bytes, Clock::time_point due);
    // True once a reply was left unread past its limit; checks now.
    bool missed();

  private:
    struct Due {
        std::uint64_t end = 0;  // the written byte count the reply ends at
        Clock::time_point at;
    };

    std::optional<std::uint64_t> unread_bytes() const;
    void check(Clock::time_point now);
    void arm();

    application::IpcStream& output_;
    application::IpcStream& input_;
    bool counted_ = false;  // the output is a pipe whose unread bytes can be asked for
    std::uint64_t written_ = 0;
    std::deque<Due> dues_;
    bool missed_ = false;
    asio::steady_timer timer_;
    bool armed_ = false;
    // Cleared when this object goes, so that a timer still queued does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvanor::worker
