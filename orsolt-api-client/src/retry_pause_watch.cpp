/*
 * Keeps one retry pause watch per thread, so setting it on one thread leaves the others unchanged.
 */
#include "orsolt-api-client/retry_pause_watch.hpp"

#include <utility>

namespace orsolt::api {
namespace {

thread_local RetryPauseWatch this_thread_watch;

}  // namespace

void watch_retry_pauses_on_this_thread(RetryPauseWatch watch) {
    this_thread_watch = std::move(watch);
}

// The reference is to this thread's own object and must not outlive the thread.
const RetryPauseWatch& retry_pause_watch_of_this_thread() {
    return this_thread_watch;
}

}  // namespace orsolt::api
