#pragma once
// How many handlers the UI thread has run: observers after a notify, subscribers of an emitted
// event and deferred work, counted as the effects are flushed. An idle window runs none, so a
// test or a benchmark reads the count before and after a quiet stretch and expects no change.

#include <cstdint>

namespace kui {

// Handlers run so far in this process, on the UI thread.
std::uint64_t handler_calls();

}  // namespace kui
