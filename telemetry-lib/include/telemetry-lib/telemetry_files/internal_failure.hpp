#pragma once

#include <string_view>

namespace kelvanor::telemetry {

// Stops the program on a broken internal invariant: a caller broke a rule that
// every caller must keep, so going on could corrupt data. Never used for bad
// input from files or users, which always gets an error value instead.
[[noreturn]] void fail_invariant(std::string_view message);

}  // namespace kelvanor::telemetry
