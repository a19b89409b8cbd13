#pragma once

// Blocking work (file reads and writes) on a thread of its own, awaited by a
// task of the service without holding up the service's thread.

#include <atomic>
#include <functional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"

namespace kelvanor::application {

using ApartWork = std::function<Outcome(const std::atomic<bool>& cancelled)>;

// Runs `work` on a new thread and waits for its outcome. A caller that stops
// waiting raises `cancelled`, which the work reads before it writes; the work
// still runs to its end. A failure that escapes the work is `internal` with
// its text.
Task<Outcome> run_apart(ApartWork work);

}  // namespace kelvanor::application
