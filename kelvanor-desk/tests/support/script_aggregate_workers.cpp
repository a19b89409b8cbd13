/*
 * Reaches into the app's script aggregate cache to replace its workers and to read its count of
 * sent requests.
 */
#include "support/script_aggregate_workers.hpp"

#include "widgets/script_aggregates_state.hpp"

namespace kelvanor::desk::testing {

void install_script_aggregate_workers(std::vector<AggregationWorker> workers, kui::App& app) {
    script_aggregates::cache_of(app).workers = std::move(workers);
}

std::uint64_t script_aggregate_requests_sent(const kui::App& app) {
    // An app without the cache's global has sent nothing, hence 0.
    const auto* global = app.try_global<script_aggregates::ScriptAggregatesGlobal>();
    return global ? global->cache->requests_sent : 0;
}

}  // namespace kelvanor::desk::testing
