#pragma once
// The threads that evaluate library aggregation scripts per lap, off the UI thread. Each worker
// ("script-aggregates-{n}") owns its compiled scripts (at most 16, the least recently used
// leaves first, taking its continuation states along) and the continuation states of laps that
// still grow (at most 256), and answers each batch of requests in order on a one-shot reply.
// A request either evaluates a lap's whole series, or continues a kept state with the samples
// added since the snapshot the state consumed; a state that is gone or does not match answers
// "state lost", never a value from a partial state. Script failures are values; an unexpected
// failure empties this worker's caches and answers "aggregation script panicked".
//
// Every message about one script goes to worker (evaluator key modulo worker count), so a
// script's states are only ever touched by one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "kelvanor-desk-model/util/bounded_channel.hpp"
#include "telemetry-lib/aggregation/timed_sample.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t aggregation_evaluator_limit = 16;
inline constexpr std::size_t aggregation_state_limit = 256;
inline constexpr const char* aggregation_panicked_text = "aggregation script panicked";
inline constexpr const char* aggregation_worker_thread_prefix = "script-aggregates-";

// What the samples of a lap's series were when a request was made: two snapshots are the same
// data only when every field is equal.
struct AggregateSnapshot {
    std::uintptr_t storage = 0;
    std::uint64_t version = 0;
    std::uint64_t samples = 0;
    friend bool operator==(const AggregateSnapshot&, const AggregateSnapshot&) = default;
};

struct ScriptAggregateKey {
    std::optional<std::pair<double, double>> window{};
    std::uint32_t lap_first = 0;
    std::uint32_t lap_second = 0;
    std::uint64_t evaluator = 0;
    std::uint64_t channel_slot = 0;
    std::uint64_t context = 0;
    friend bool operator==(const ScriptAggregateKey&, const ScriptAggregateKey&) = default;
};

struct ScriptAggregateKeyHash {
    std::size_t operator()(const ScriptAggregateKey& key) const;
};

struct AggregationRequest {
    ScriptAggregateKey key{};
    AggregateSnapshot snapshot{};
    std::shared_ptr<const telemetry::scripting::ScriptedAggregation> aggregation{};
    // The whole series, or for a continuation the samples added since `base`.
    std::shared_ptr<const std::vector<telemetry::TimedSample>> samples{};
    std::optional<AggregateSnapshot> base{};
    bool keep_state = false;
    // The unit the samples are shown in: the worker hands the script canonical values, as
    // every script is written against them. None when the samples are canonical already.
    std::optional<telemetry::ConcreteUnit> channel_unit{};
    // For a script that declares channel inputs: the lap's recording, which those channels are
    // read from, and the page's focused lap for inputs computed against a second lap, on the
    // lap axis the page aligns laps by. Without the lap, declared channels read as absent.
    std::shared_ptr<const telemetry::LapView> lap_source{};
    std::shared_ptr<const telemetry::LapView> second_source{};
    telemetry::LapAxis axis = telemetry::LapAxis::Time;
};

struct AggregateValue {
    // The result in canonical units and the seconds the samples span; none when the script
    // returned nil.
    std::optional<std::pair<double, double>> value{};
    friend bool operator==(const AggregateValue&, const AggregateValue&) = default;
};
struct AggregateFailed {
    std::shared_ptr<const std::string> text;
};
struct AggregateStateLost {};
using AggregationOutcome = std::variant<AggregateValue, AggregateFailed, AggregateStateLost>;

struct AggregationResult {
    ScriptAggregateKey key{};
    AggregateSnapshot snapshot{};
    AggregationOutcome outcome{};
};

// A worker's own caches; used by one thread at a time.
class AggregationCaches {
  public:
    AggregationCaches();
    ~AggregationCaches();

    AggregationOutcome evaluate(const AggregationRequest& request);
    void forget(const std::vector<ScriptAggregateKey>& keys);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

using AggregationReply = BoundedChannel<std::vector<AggregationResult>>;

// Either the requests to evaluate, answered on `reply`, or (without a reply) the keys whose
// continuation states the worker drops.
struct AggregationWorkerMessage {
    std::vector<AggregationRequest> evaluate{};
    std::vector<ScriptAggregateKey> forget{};
    std::optional<AggregationReply::Sender> reply{};
};

struct AggregationWorker {
    BoundedChannel<AggregationWorkerMessage>::Sender messages;
    std::size_t index = 0;
};

// 1 below 4 hardware threads, else a quarter of them up to 4; 2 when the count is unknown (0).
std::size_t aggregation_worker_count(unsigned hardware_threads);

// The samples a script is fed: the window's part of the series with its interpolated edges (all
// samples without one; none for a window that ends before it starts), each present value
// in its canonical unit when `unit` is given and names a unit. Absent values stay absent. The
// series itself is returned when nothing changes; otherwise the samples are written into
// `scratch`, which the caller reuses.
std::span<const telemetry::TimedSample> prepare_aggregate_samples(
    const std::vector<telemetry::TimedSample>& samples,
    const std::optional<std::pair<double, double>>& window,
    const std::optional<telemetry::ConcreteUnit>& unit,
    std::vector<telemetry::TimedSample>& scratch);

// Starts the detached thread of worker `index`; it ends when every sender has gone.
AggregationWorker start_aggregation_worker(std::size_t index);

}  // namespace kelvanor::desk
