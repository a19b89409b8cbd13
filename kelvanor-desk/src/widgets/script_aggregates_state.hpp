#pragma once
// The app's cache of script aggregate values: its entries by key, the memo of the scripts'
// declarations, the queue of requests not yet sent and the workers they go to. One per app,
// made on first use; UI thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kelvanor-desk/widgets/script_aggregate_cache.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::script_aggregates {

struct StoredOutcome {
    AggregationOutcome outcome;
    AggregateSnapshot snapshot;
};

struct CacheEntry {
    std::optional<StoredOutcome> stored{};
    std::optional<AggregateSnapshot> in_flight{};
    std::optional<AggregateSnapshot> worker_base{};
    std::vector<kui::EntityId> subscribers{};
    kui::Instant last_access{};
    std::optional<kui::Instant> last_request{};
    bool retry_scheduled = false;
};

// What a script record's declaration said of its channel inputs when the record was first
// asked for: later lookups cost no hashing of the script's text, and a record keeps one key
// even when its declaration is read later. The record is kept so that its address stays its
// identity.
struct DeclarationMemo {
    std::shared_ptr<const telemetry::scripting::ScriptedAggregation> script;
    bool reads_channels = false;
};
// A memo holding more than this many records starts over before it takes the next one, so that
// edited scripts do not pile up.
inline constexpr std::size_t most_memoized_declarations = 1023;

struct ScriptAggregates {
    std::unordered_map<ScriptAggregateKey, CacheEntry, ScriptAggregateKeyHash> entries;
    std::unordered_map<const telemetry::scripting::ScriptedAggregation*, DeclarationMemo>
        declarations;
    std::vector<AggregationRequest> queue;
    bool dispatch_scheduled = false;
    std::vector<AggregationWorker> workers;
    std::uint64_t requests_sent = 0;
};

struct ScriptAggregatesGlobal {
    std::shared_ptr<ScriptAggregates> cache = std::make_shared<ScriptAggregates>();
};

// The app's cache, made on first use. The workers are started on the first dispatch unless
// some are there already.
ScriptAggregates& cache_of(kui::App& app);

}  // namespace kelvanor::desk::script_aggregates
