#pragma once

// Independent tasks of one request spread over the worker's processors.

#include <cstddef>
#include <functional>

namespace kelvanor::worker {

// Runs `task(0)` to `task(count - 1)`, each once: the calling thread and one
// helper thread per further usable processor (at most one per task) take the
// next index in turn, so the tasks start in index order. The request's
// execution clock is shared with the helpers. Returns once every task has
// ended; a task's exception is thrown again on the calling thread then. Where
// no helper can be started the calling thread runs every task itself.
void run_side_by_side(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace kelvanor::worker
