/*
 * Prints the message to stderr, bounded by its length as a string_view needs no terminating null,
 * then aborts.
 */
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

#include <cstdio>
#include <cstdlib>

namespace kelvanor::telemetry {

void fail_invariant(std::string_view message) {
    std::fprintf(stderr, "fatal internal error: %.*s\n", static_cast<int>(message.size()),
                 message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace kelvanor::telemetry
