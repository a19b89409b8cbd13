#pragma once
// Workers of the tests' own in place of the ones the cache starts on its first dispatch: a
// worker that has stopped listening, or one that records what it is told to forget.

#include <cstdint>
#include <vector>

#include "kelvanor-desk/widgets/script_aggregate_cache.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::testing {

void install_script_aggregate_workers(std::vector<AggregationWorker> workers, kui::App& app);

// How many requests the app's cache has sent to its workers.
std::uint64_t script_aggregate_requests_sent(const kui::App& app);

}  // namespace kelvanor::desk::testing
