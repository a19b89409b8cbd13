#pragma once

// A thread that serves a queue of calls (a worker of a pool) is told when a call it runs waits
// between two attempts, so that the queue can go on meanwhile without it. The wait itself, its
// length and its early end once the call is abandoned stay the call's own.

#include <functional>

namespace orsolt::api {

struct RetryPauseWatch {
    std::function<void()> began;  // the call has begun to wait for its next attempt
    std::function<void()> ended;  // the wait is over: the call goes on
};

// Installs `watch` for the calls made on the calling thread from now on.
void watch_retry_pauses_on_this_thread(RetryPauseWatch watch);

// The watch of the calling thread; empty functions where none was installed.
const RetryPauseWatch& retry_pause_watch_of_this_thread();

}  // namespace orsolt::api
