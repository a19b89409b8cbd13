#pragma once
// Workers of the tests' own in place of the ones the cache starts on its first dispatch: a
// worker that has stopped listening, or one that records what it is told to forget.

#include <vector>

#include "kelvanor-desk/widgets/script_aggregate_cache.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::testing {

void install_script_aggregate_workers(std::vector<AggregationWorker> workers, kui::App& app);

}  // namespace kelvanor::desk::testing
