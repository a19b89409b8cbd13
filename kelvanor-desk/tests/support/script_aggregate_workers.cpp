#include "support/script_aggregate_workers.hpp"

#include "widgets/script_aggregates_state.hpp"

namespace kelvanor::desk::testing {

void install_script_aggregate_workers(std::vector<AggregationWorker> workers, kui::App& app) {
    script_aggregates::cache_of(app).workers = std::move(workers);
}

}  // namespace kelvanor::desk::testing
