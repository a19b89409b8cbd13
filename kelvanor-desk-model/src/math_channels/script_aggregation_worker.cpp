/*
 * Evaluates aggregation scripts over lap samples on detached threads, each with its own
 * AggregationCaches, so the caches need no lock. A message first drops the keys it wants
 * forgotten, then has its requests evaluated in order and answered in one reply. Prepared scripts
 * are cached by evaluator number and open ranges by full key. A request with a base snapshot
 * pushes its samples into the kept range; if that range is gone or doesn't match, the outcome is
 * AggregateStateLost and a request without a base is needed to build it again.
 */
#include "kelvanor-desk-model/math_channels/script_aggregation_worker.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <stdexcept>
#include <thread>

#include "kelvanor-platform/thread_name.hpp"
#include "telemetry-lib/aggregation/clip_samples_to_window.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_script.hpp"
#include "telemetry-lib/scripting/aggregation/lap_channel_inputs.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::desk {

namespace ts = telemetry::scripting;

namespace {

constexpr std::uint64_t aggregation_memory_limit = 67'108'864;
constexpr std::chrono::seconds aggregation_time_limit{2};

struct Evaluator {
    // Declared before the script: a range's state must go before its script does.
    ts::AggregationScript script;
    // Impl::generation at the latest request that used this evaluator; the smallest is evicted
    // first.
    std::uint64_t last_use = 0;
};

// A range kept after a full evaluation so that later samples can be added to it. Members are
// destroyed in reverse order, so owner must stay declared before range: the range then goes before
// the script even when this state holds the last reference.
struct ContinuationState {
    std::shared_ptr<Evaluator> owner;  // keeps the script alive as long as the state
    ts::AggregationRange range;
    // What the range has taken in so far; a continuing request must name this snapshot as its
    // base.
    AggregateSnapshot snapshot{};
    std::optional<std::pair<double, double>> window{};
};

AggregateFailed failed(std::string text) {
    return {std::make_shared<const std::string>(std::move(text))};
}

// A script that yields no value gives an empty AggregateValue, which is not a failure.
AggregateValue value_of(const ts::AggregationRangeResult& result) {
    if (!result.value)
        return {};
    return {std::pair{*result.value, result.covered_time}};
}

}  // namespace

// The returned span views either samples or scratch, so it is valid only until that vector
// changes; the next call with the same scratch overwrites it. Clipping comes before conversion, so
// only the samples left in the window are converted. A unit of kind None counts as no conversion.
std::span<const telemetry::TimedSample> prepare_aggregate_samples(
    const std::vector<telemetry::TimedSample>& samples,
    const std::optional<std::pair<double, double>>& window,
    const std::optional<telemetry::ConcreteUnit>& unit,
    std::vector<telemetry::TimedSample>& scratch) {
    const bool converts = unit && unit->kind() != telemetry::CanonicalUnit::None;
    if (!window && !converts)
        return samples;  // a whole lap is never copied when nothing changes
    if (window)
        telemetry::clip_samples_to_window(std::span(samples), &telemetry::TimedSample::time,
                                          window->first, window->second, scratch);
    else
        scratch.assign(samples.begin(), samples.end());
    if (converts)
        for (auto& sample : scratch)
            if (sample.value)
                sample.value = unit->to_canonical(*sample.value);
    return scratch;
}

std::size_t ScriptAggregateKeyHash::operator()(const ScriptAggregateKey& key) const {
    std::size_t hash = std::hash<std::uint64_t>{}(key.evaluator);
    auto mix = [&hash](std::uint64_t part) {
        // The shifted copies of the hash make the result depend on the order of the parts; with a
        // plain xor, equal parts would cancel out.
        hash ^=
            std::hash<std::uint64_t>{}(part) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    };
    // Both laps share one word, the first in the upper half: laps 1 and 2 give 0x100000002, laps 2
    // and 1 give 0x200000001.
    mix((std::uint64_t{key.lap_first} << 32) | key.lap_second);
    mix(key.channel_slot);
    mix(key.context);
    if (key.window) {
        mix(std::hash<double>{}(key.window->first));
        mix(std::hash<double>{}(key.window->second));
    }
    return hash;
}

struct AggregationCaches::Impl {
    // Goes up by one with each request and serves as the clock for last_use. A request stamps at
    // most one evaluator, so no two share a stamp.
    std::uint64_t generation = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<Evaluator>> evaluators;
    std::unordered_map<ScriptAggregateKey, ContinuationState, ScriptAggregateKeyHash> states;
    std::vector<telemetry::TimedSample> scratch;  // prepared samples, reused between requests

    // Needs at least one evaluator, because the minimum is dereferenced. The states of the evicted
    // evaluator must go too: each holds a shared pointer to it and would keep the script alive
    // outside the cache.
    void evict_least_recent() {
        auto oldest = std::min_element(
            evaluators.begin(), evaluators.end(),
            [](const auto& a, const auto& b) { return a.second->last_use < b.second->last_use; });
        const std::uint64_t gone = oldest->first;
        std::erase_if(states, [gone](const auto& entry) { return entry.first.evaluator == gone; });
        evaluators.erase(oldest);
    }

    // The lookup uses the evaluator number alone, and request.aggregation is read only on a miss.
    // A changed script therefore needs a new number, or the old one keeps running.
    std::expected<std::shared_ptr<Evaluator>, std::string> evaluator_for(
        const AggregationRequest& request) {
        auto found = evaluators.find(request.key.evaluator);
        if (found == evaluators.end()) {
            if (evaluators.size() >= aggregation_evaluator_limit)
                evict_least_recent();
            auto script = ts::prepare_aggregation(
                *request.aggregation, ts::ScriptLimits{.memory_limit = aggregation_memory_limit,
                                                       .time_limit = aggregation_time_limit});
            if (!script)
                return std::unexpected(
                    script.error().fmt());  // not cached: the next request tries again
            found =
                evaluators
                    .emplace(request.key.evaluator,
                             std::make_shared<Evaluator>(Evaluator{.script = std::move(*script)}))
                    .first;
        }
        found->second->last_use = generation;
        return found->second;
    }

    // The samples of the channels the script declares, bound for the request's lap; nothing to
    // read for a script without channel inputs or a request without its lap.
    static std::expected<ts::ChannelSamples, std::string> channel_inputs(
        const AggregationRequest& request, Evaluator& evaluator) {
        if (evaluator.script.channel_input_names().empty() || !request.lap_source)
            return ts::ChannelSamples{};
        const auto& meta = evaluator.script.declaration();
        if (!meta)
            return ts::ChannelSamples{};
        auto inputs =
            ts::resolve_lap_channel_inputs(*meta, *request.aggregation->channels,
                                           *request.lap_source, request.second_source != nullptr);
        if (!inputs)
            return std::unexpected(inputs.error().fmt());
        return ts::load_range_channel_samples(*inputs, *request.lap_source,
                                              request.second_source.get(), request.axis);
    }

    // Adds the request's samples to a kept range. The state must exist, have stopped exactly at
    // the base snapshot and have the same window; otherwise it is erased and the caller is told it
    // is lost.
    AggregationOutcome continue_state(const AggregationRequest& request, Evaluator& evaluator,
                                      const ts::ChannelSamples& channels) {
        auto state = states.find(request.key);
        if (state == states.end() || state->second.snapshot != *request.base ||
            state->second.window != request.key.window) {
            if (state != states.end())
                states.erase(state);
            return AggregateStateLost{};
        }
        ts::AggregationRange& range = state->second.range;
        // No window is passed, so these samples are only unit-converted, never clipped.
        const auto samples = prepare_aggregate_samples(*request.samples, std::nullopt,
                                                       request.channel_unit, scratch);
        if (auto pushed = evaluator.script.push_samples(range, samples, channels); !pushed) {
            // A failed push may have taken in part of the samples, so the range can't be continued
            // from a known point.
            states.erase(state);
            return failed(pushed.error().fmt());
        }
        // The range is finished after each push and still kept, so this relies on a finished range
        // accepting more samples.
        auto result = evaluator.script.finish_range(range);
        if (!result) {
            states.erase(state);
            return failed(result.error().fmt());
        }
        // Moved on only after success: a state at snapshot A continued to B accepts only B as the
        // next base.
        state->second.snapshot = request.snapshot;
        return value_of(*result);
    }

    AggregationOutcome evaluate_fully(const AggregationRequest& request,
                                      const std::shared_ptr<Evaluator>& evaluator,
                                      const ts::ChannelSamples& channels) {
        // Dropping the old state first means a failure below leaves none behind, and the emplace
        // at the end finds its key free, as it would not replace an existing entry.
        states.erase(request.key);
        auto range = evaluator->script.start_range();
        if (!range)
            return failed(range.error().fmt());
        const auto samples = prepare_aggregate_samples(*request.samples, request.key.window,
                                                       request.channel_unit, scratch);
        if (auto pushed = evaluator->script.push_samples(*range, samples, channels); !pushed)
            return failed(pushed.error().fmt());
        auto result = evaluator->script.finish_range(*range);
        if (!result)
            return failed(result.error().fmt());
        if (request.keep_state) {
            // At the limit the map's first entry goes, which in a hash map is arbitrary and not
            // the oldest. A later continuation of it gets AggregateStateLost.
            if (states.size() >= aggregation_state_limit)
                states.erase(states.begin());
            states.emplace(request.key, ContinuationState{.owner = evaluator,
                                                          .range = std::move(*range),
                                                          .snapshot = request.snapshot,
                                                          .window = request.key.window});
        }
        return value_of(*result);
    }

    AggregationOutcome evaluate(const AggregationRequest& request) {
        ++generation;
        // The throw is caught in AggregationCaches::evaluate, which empties all caches of this
        // worker.
        if (!request.aggregation || !request.samples)
            throw std::logic_error("an aggregation request without its script or samples");
        auto evaluator = evaluator_for(request);
        if (!evaluator)
            return failed(evaluator.error());
        auto channels = channel_inputs(request, **evaluator);
        if (!channels) {
            // Without its channel samples the kept range can't be brought up to date, so it is
            // dropped as after a failed push.
            states.erase(request.key);
            return failed(std::move(channels.error()));
        }
        if (request.base)
            return continue_state(request, **evaluator, *channels);
        return evaluate_fully(request, *evaluator, *channels);
    }
};

AggregationCaches::AggregationCaches() : impl_(std::make_unique<Impl>()) {}
AggregationCaches::~AggregationCaches() = default;

// Turning exceptions into a failed outcome keeps the worker loop running and the other requests of
// the batch answered. Ranges kept for other keys are lost as well, so their continuations report
// AggregateStateLost.
AggregationOutcome AggregationCaches::evaluate(const AggregationRequest& request) {
    try {
        return impl_->evaluate(request);
    } catch (...) {
        // Whatever the caches held may be half-changed: this worker starts again empty.
        impl_ = std::make_unique<Impl>();
        return failed(aggregation_panicked_text);
    }
}

// Only the kept ranges go; the prepared scripts stay cached. Unknown keys are ignored.
void AggregationCaches::forget(const std::vector<ScriptAggregateKey>& keys) {
    for (const auto& key : keys)
        impl_->states.erase(key);
}

// A quarter of the hardware threads, between 1 and 4: 8 gives 2, 12 gives 3, 32 gives 4. Zero,
// which the standard library reports when the count is unknown, gives 2.
std::size_t aggregation_worker_count(unsigned hardware_threads) {
    if (hardware_threads == 0)
        return 2;
    if (hardware_threads < 4)
        return 1;
    return std::min<std::size_t>(hardware_threads / 4, 4);
}

AggregationWorker start_aggregation_worker(std::size_t index) {
    auto [sender, receiver] =
        BoundedChannel<AggregationWorkerMessage>::make(std::numeric_limits<std::size_t>::max());
    try {
        std::thread([receiver = std::move(receiver), index]() mutable {
            platform::set_current_thread_name(aggregation_worker_thread_prefix +
                                              std::to_string(index));
            // Created on the thread itself, so the scripts and ranges are made, used and destroyed
            // there.
            AggregationCaches caches;
            while (auto message = receiver.receive()) {
                caches.forget(message->forget);
                // A message without a reply channel only forgets keys; its requests are not
                // evaluated.
                if (!message->reply)
                    continue;
                std::vector<AggregationResult> results;
                results.reserve(message->evaluate.size());
                for (const AggregationRequest& request : message->evaluate)
                    results.push_back({.key = request.key,
                                       .snapshot = request.snapshot,
                                       .outcome = caches.evaluate(request)});
                (void)message->reply->send(std::move(results));  // a requester gone is no fault
            }
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws this when the system can't start a thread. Errors raised inside the
        // running thread don't arrive here.
        telemetry::fail_invariant("start script aggregation worker");
    }
    return {.messages = std::move(sender), .index = index};
}

}  // namespace kelvanor::desk
