#pragma once

#include <cstdint>

namespace kelvanor::worker::transfer {

// Wall-clock milliseconds since the Unix epoch, as results stamp when they
// were made; 0 for a clock that reads before the epoch.
std::uint64_t unix_ms_now();

}  // namespace kelvanor::worker::transfer
