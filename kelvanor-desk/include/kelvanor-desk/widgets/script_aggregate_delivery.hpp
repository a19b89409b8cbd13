#pragma once
// The UI-thread ends of the script aggregates that widgets show: the table of aggregate entries
// by key, the wake-up that lets a throttled entry be evaluated again after its waiting time, and
// the delivery that brings a batch's results back from the aggregation worker. A delivery ends
// with exactly one application of results, so no request of a batch stays pending when the
// worker stops.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/util/bounded_channel.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

inline constexpr const char* aggregation_worker_stopped = "aggregation worker stopped";

struct ScriptAggregateRequest {
    std::string key;  // the aggregate it belongs to
    std::uint64_t id = 0;
};

struct ScriptAggregateResult {
    ScriptAggregateRequest request;
    std::expected<double, std::string> value;
};

struct ScriptAggregateEntry {
    std::optional<std::expected<double, std::string>> value;
    std::size_t pending = 0;  // requests sent and not yet answered
    bool wake_scheduled = false;
};

struct ScriptAggregateRegistry {
    std::map<std::string, ScriptAggregateEntry> entries;
};

struct ScriptAggregateRegistryEntity {
    kui::Entity<ScriptAggregateRegistry> entity;
};

// Each result lands in its entry (an entry removed meanwhile takes nothing).
void apply_script_aggregate_results(ScriptAggregateRegistry& registry,
                                    std::vector<ScriptAggregateResult> results);

// After `wait`: clears the entry's wake-up mark when the entry still exists, and asks `view` to
// render again either way.
kui::Task<void> wake_script_aggregate_after(std::string key, kui::Duration wait, kui::EntityId view,
                                            kui::App& app);

using ScriptAggregateReplies = BoundedChannel<std::vector<ScriptAggregateResult>>;

// Waits for the batch's reply and applies it in one update; a batch that never reached the
// worker, or whose worker went before answering, gets "aggregation worker stopped" for every
// request, in order.
kui::Task<void> deliver_script_aggregate_results(
    std::vector<ScriptAggregateRequest> batch, bool handed_over,
    std::shared_ptr<ScriptAggregateReplies::Receiver> reply, kui::App& app);

}  // namespace kelvanor::desk
