/*
 * Keeps a running count of bytes written and a queue of the counts at which replies end, each with
 * its due time. Both the direct query and the timer go through `check`, which drops the replies
 * already taken and cancels both streams when the oldest one left is overdue.
 */
#include "reply_reading_deadline.hpp"

#include <sys/ioctl.h>
#include <sys/stat.h>

namespace kelvanor::worker {

ReplyReadingDeadline::ReplyReadingDeadline(application::IpcStream& output,
                                           application::IpcStream& input)
    : output_(output), input_(input), timer_(output.get_executor()) {
    struct stat status {};
    counted_ = ::fstat(output_.native_handle(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Cancelling still queues the timer's handler, which may run after this object is gone; it
// therefore tests its own shared copy of the flag before touching any member.
ReplyReadingDeadline::~ReplyReadingDeadline() {
    *alive_ = false;
    timer_.cancel();
}

void ReplyReadingDeadline::written(std::size_t bytes, Clock::time_point due) {
    if (!counted_) {
        return;
    }
    written_ += bytes;
    dues_.push_back({.end = written_, .at = due});
    if (!armed_) {
        arm();
    }
}

bool ReplyReadingDeadline::missed() {
    check(Clock::now());
    return missed_;
}

// Asked of the pipe itself, which counts the bytes it holds for its reader.
std::optional<std::uint64_t> ReplyReadingDeadline::unread_bytes() const {
    int unread = 0;
    if (::ioctl(output_.native_handle(), FIONREAD, &unread) != 0 || unread < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(unread);
}

void ReplyReadingDeadline::check(Clock::time_point now) {
    if (missed_ || dues_.empty()) {
        return;
    }
    const auto unread = unread_bytes();
    // A count above `written_` would wrap the unsigned subtraction below.
    if (!unread || *unread > written_) {
        dues_.clear();  // nothing to tell from: only the writes are timed
        return;
    }
    // With replies ending at 100 and 150 and 50 bytes unread, 100 are taken: the first is dropped,
    // the second waits for its due time.
    const std::uint64_t taken = written_ - *unread;
    while (!dues_.empty() && dues_.front().end <= taken) {
        dues_.pop_front();
    }
    if (dues_.empty() || dues_.front().at > now) {
        return;
    }
    // The reader has stopped: whatever waits on either stream ends now.
    missed_ = true;
    dues_.clear();
    asio::error_code ignored;
    input_.cancel(ignored);
    output_.cancel(ignored);
}

// One wait is pending at a time, set for the oldest reply; `armed_` keeps `written` from starting
// another.
void ReplyReadingDeadline::arm() {
    armed_ = true;
    timer_.expires_at(dues_.front().at);
    timer_.async_wait([this, alive = alive_](const asio::error_code& error) {
        if (!*alive) {
            return;
        }
        armed_ = false;
        if (error) {
            return;
        }
        check(Clock::now());
        if (!dues_.empty()) {
            arm();
        }
    });
}

}  // namespace kelvanor::worker
