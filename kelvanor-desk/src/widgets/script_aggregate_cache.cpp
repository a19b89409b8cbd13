/*
 * Answers views' requests for script aggregate values from a cache and has workers compute what is
 * missing. script_aggregate_value returns a ready, failed or pending cell at once and queues a
 * request where one is needed; a deferred dispatch then groups the queue by worker and sends it.
 * await_reply waits for the answer off the UI thread, and apply_results stores it and notifies the
 * subscribed views, which look up again. A subscription lasts for one answer, and an entry has at
 * most one request out at a time.
 */
#include "kelvanor-desk/widgets/script_aggregate_cache.hpp"

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "telemetry-lib/scripting/session/aggregation_result_unit.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/app.hpp"
#include "widgets/script_aggregates_state.hpp"

namespace kelvanor::desk {
namespace {

using Clock = std::chrono::steady_clock;

// True when the script declares a channel input; also while its declaration is not read, so
// that such a script is keyed by its gate until it is known not to need one.
bool declares_channel_input(const telemetry::scripting::ScriptedAggregation& script) {
    return script.requires_channels().value_or(true);
}

// FNV-1a over the gate's presence byte, its two identifiers and its mode, lowest bit set so
// that it is never 0.
std::uint64_t gate_hash(const std::optional<AggregateGateContext>& gate) {
    // Only the stated number of low bytes of each field is mixed in, lowest byte first, so the
    // result does not depend on the machine's byte order.
    std::uint64_t hash = 14695981039346656037ULL;
    const auto mix = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash ^= (value >> (8 * i)) & 0xFFU;
            hash *= 1099511628211ULL;
        }
    };
    mix(gate ? 1 : 0, 1);
    if (gate) {
        mix(gate->first, 4);
        mix(gate->second, 4);
        mix(gate->mode, 1);
    }
    // context_hash uses 0 for scripts that read no channels, and lap sources are added only for a
    // non-zero context, so even an absent gate must not give 0. The price is that hashes differing
    // only in the lowest bit, such as 6 and 7, become the same.
    return hash | 1U;
}

// The stored result, computed in canonical units, in the unit the lap is shown in.
std::optional<double> display_value(const script_aggregates::CacheEntry& entry,
                                    const ScriptAggregateLookup& lookup) {
    // Gives nothing for an entry without an outcome, for a failure and for an evaluation that
    // produced no number. Conversion happens at each lookup because the display unit is not part
    // of the key.
    if (!entry.stored)
        return std::nullopt;
    const auto* value = std::get_if<AggregateValue>(&entry.stored->outcome);
    if (!value || !value->value)
        return std::nullopt;
    const auto [result, seconds] = *value->value;
    return telemetry::scripting::convert_aggregation_result(lookup.script->unit, result, seconds,
                                                            lookup.channel_unit);
}

// A view may ask again on every redraw while it waits; the search keeps it in the list once.
void subscribe(script_aggregates::CacheEntry& entry, kui::EntityId view) {
    if (std::find(entry.subscribers.begin(), entry.subscribers.end(), view) ==
        entry.subscribers.end())
        entry.subscribers.push_back(view);
}

void apply_results(std::vector<AggregationResult> results, kui::App& app) {
    script_aggregates::ScriptAggregates& cache = script_aggregates::cache_of(app);
    std::set<kui::EntityId> notify;
    for (AggregationResult& result : results) {
        const auto found = cache.entries.find(result.key);
        if (found == cache.entries.end())
            continue;
        script_aggregates::CacheEntry& entry = found->second;
        // Cleared only by the answer to the request that is out; an answer for another snapshot
        // leaves the entry waiting.
        if (entry.in_flight == result.snapshot)
            entry.in_flight.reset();
        // The worker no longer has the state to continue from. The stored value stays, so views go
        // on showing the old number while a full evaluation is made.
        if (std::holds_alternative<AggregateStateLost>(result.outcome)) {
            entry.worker_base.reset();
            entry.last_request.reset();  // the next lookup asks for a full evaluation at once
        } else {
            // After a failure there is no state to build on, so the next request must carry the
            // full samples.
            if (std::holds_alternative<AggregateFailed>(result.outcome))
                entry.worker_base.reset();
            // The snapshot is stored with the outcome because lookups compare it with the series
            // to tell whether the value is current.
            entry.stored =
                script_aggregates::StoredOutcome{std::move(result.outcome), result.snapshot};
        }
        // Collected in a set, so a view waiting on several entries of the batch is notified once.
        notify.insert(entry.subscribers.begin(), entry.subscribers.end());
        entry.subscribers.clear();
    }
    // Notified only after the whole batch is stored, so a view that looks up again finds all of
    // it.
    for (kui::EntityId view : notify)
        app.notify(view);
}

// Answers a whole batch with failures, keeping each key and snapshot so that apply_results can
// clear in_flight. Without these answers the entries would stay pending and sweep_idle would never
// drop them.
std::vector<AggregationResult> stopped(const std::vector<AggregationRequest>& batch) {
    std::vector<AggregationResult> results;
    const auto text = std::make_shared<const std::string>(aggregation_stopped_text);
    for (const AggregationRequest& request : batch)
        results.push_back(
            {.key = request.key, .snapshot = request.snapshot, .outcome = AggregateFailed{text}});
    return results;
}

// The batch is held by value because the coroutine outlives the dispatch that started it, and it
// is needed if no answer comes.
kui::Task<void> await_reply(std::vector<AggregationRequest> batch, bool sent,
                            std::shared_ptr<AggregationReply::Receiver> reply, kui::App& app) {
    std::optional<std::vector<AggregationResult>> answer;
    if (sent) {
        // receive() waits for the worker, so it runs in the background and the UI thread stays
        // free; the results are applied after the await.
        auto waited = app.background().spawn([reply] { return reply->receive(); });
        answer = co_await waited;
    }
    apply_results(answer ? std::move(*answer) : stopped(batch), app);
}

// Entries nobody asked for lately give their workers' continuation states back; once the map
// grows past its bound they go too. An entry with a request out is kept for its answer.
void sweep_idle(script_aggregates::ScriptAggregates& cache, kui::Instant now) {
    // Measured once before the loop: when the map is over its bound, all idle entries go, not just
    // enough of them to get back under it.
    const bool over_bound = cache.entries.size() > most_kept_aggregate_entries;
    std::vector<std::vector<ScriptAggregateKey>> forget(cache.workers.size());
    for (auto it = cache.entries.begin(); it != cache.entries.end();) {
        script_aggregates::CacheEntry& entry = it->second;
        if (entry.in_flight || now - entry.last_access < kui::Duration(idle_aggregate_after)) {
            ++it;
            continue;
        }
        // With the base gone the next lookup sends full samples instead of a continuation. Below
        // the bound the entry and its stored value remain.
        if (entry.worker_base) {
            entry.worker_base.reset();
            // Uses the same evaluator-to-worker rule as dispatch, so the message reaches the
            // worker that has the state.
            forget[it->first.evaluator % forget.size()].push_back(it->first);
        }
        it = over_bound ? cache.entries.erase(it) : std::next(it);
    }
    for (std::size_t worker = 0; worker < forget.size(); ++worker) {
        if (forget[worker].empty())
            continue;
        AggregationWorkerMessage message{.evaluate = {}, .forget = std::move(forget[worker])};
        // Never waits on the UI thread: a worker whose queue is full, or that has stopped,
        // keeps those states until it drops them itself.
        (void)cache.workers[worker].messages.try_send(message);
    }
}

void dispatch(kui::App& app) {
    script_aggregates::ScriptAggregates& cache = script_aggregates::cache_of(app);
    // Cleared first, so that a request queued from here on schedules a dispatch of its own.
    cache.dispatch_scheduled = false;
    if (cache.workers.empty()) {
        // hardware_concurrency may report 0, so aggregation_worker_count has to give at least one
        // worker even then; the modulo below divides by their number.
        const std::size_t count = aggregation_worker_count(std::thread::hardware_concurrency());
        for (std::size_t i = 0; i < count; ++i)
            cache.workers.push_back(start_aggregation_worker(i));
    }
    // Entries of the requests about to be sent already have in_flight set, so the sweep passes
    // over them.
    sweep_idle(cache, app.clock().now());
    std::vector<std::vector<AggregationRequest>> groups(cache.workers.size());
    // One evaluator always maps to the same worker while their number is unchanged: with 4
    // workers, 10 goes to worker 2. A continuation therefore lands where its earlier state is
    // kept.
    for (AggregationRequest& request : std::exchange(cache.queue, {}))
        groups[request.key.evaluator % cache.workers.size()].push_back(std::move(request));
    for (std::size_t worker = 0; worker < groups.size(); ++worker) {
        if (groups[worker].empty())
            continue;
        auto [sender, receiver] = AggregationReply::make(1);
        cache.requests_sent += groups[worker].size();
        // The originals are moved into the message; this copy lets `stopped` name the keys if the
        // worker cannot be reached or gives no answer.
        std::vector<AggregationRequest> kept = groups[worker];
        const bool sent = cache.workers[worker].messages.send(AggregationWorkerMessage{
            .evaluate = std::move(groups[worker]), .forget = {}, .reply = std::move(sender)});
        auto reply = std::make_shared<AggregationReply::Receiver>(std::move(receiver));
        app.foreground()
            .spawn([kept = std::move(kept), sent, reply, &app]() mutable {
                return await_reply(std::move(kept), sent, std::move(reply), app);
            })
            .detach();
    }
}

void schedule_retry(const ScriptAggregateKey& key, script_aggregates::CacheEntry& entry,
                    kui::Duration wait, kui::EntityId view, kui::App& app) {
    // Redraws during the wait come through here again; the flag keeps it to one timer for the
    // entry.
    if (entry.retry_scheduled)
        return;
    entry.retry_scheduled = true;
    app.foreground()
        .spawn([key, wait, view, &app]() -> kui::Task<void> {
            // The values are passed as parameters so that they live in the coroutine's own frame.
            // Captures would belong to the outer closure, which may be gone by the time the timer
            // fires.
            return [](ScriptAggregateKey key, kui::Duration wait, kui::EntityId view,
                      kui::App& app) -> kui::Task<void> {
                co_await app.foreground().timer(wait);
                // Looked up again by key, since a sweep may have erased the entry during the wait
                // and a reference to it would dangle.
                auto& entries = script_aggregates::cache_of(app).entries;
                if (auto found = entries.find(key); found != entries.end())
                    found->second.retry_scheduled = false;
                app.notify(view);
            }(key, wait, view, app);
        })
        .detach();
}

// The recordings a script's channel inputs are read from: the lap's own and the trace's focused
// lap's, on the lap axis the trace aligns laps by.
void add_lap_sources(AggregationRequest& request, const ScriptAggregateLookup& lookup) {
    if (!lookup.trace) {
        request.lap_source = lookup.lap_source;
        return;
    }
    const traces::TraceEnvironment& environment = lookup.trace->environment();
    // The identity holds the second number in the upper 32 bits and the first in the lower: 2 and
    // 5 give 2 * 2^32 + 5 = 8589934597. Widening comes before the shift so that the upper half has
    // room.
    const traces::TraceLap lap{
        .kind = traces::TraceLapKind::Recorded,
        .identity = (std::uint64_t{lookup.lap_second} << 32) | lookup.lap_first};
    if (auto data = environment.read_lap(lap))
        request.lap_source = std::move(data->view);
    request.axis = lookup.trace->x_axis();
    const traces::LapFocusSnapshot focus = lookup.trace->page_gate_snapshot();
    // Without a focused lap the request goes out with the lap's own recording only.
    if (focus.kind == traces::LapFocusKind::none)
        return;
    if (auto data = environment.read_lap(focus.focused.source))
        request.second_source = std::move(data->view);
}

std::uint64_t context_hash(script_aggregates::ScriptAggregates& cache,
                           const ScriptAggregateLookup& lookup, kui::App& app) {
    const auto& script = lookup.script;
    // The address is a sound key because the memo shares ownership of the script, so no other
    // script can take that address while it is listed.
    if (const auto found = cache.declarations.find(script.get()); found != cache.declarations.end())
        return found->second.reads_channels ? gate_hash(lookup.gate) : 0;
    const bool reads_channels = declares_channel_input(*script);
    // Freeing a full memo's records is left to the background: a frame never waits for it.
    if (cache.declarations.size() > script_aggregates::most_memoized_declarations)
        drop_in_background(std::exchange(cache.declarations, {}), app);
    // Added after the possible reset, so this script is always in the memo: with 1024 held, the
    // next new one leaves a memo of one.
    cache.declarations.emplace(script.get(),
                               script_aggregates::DeclarationMemo{script, reads_channels});
    return reads_channels ? gate_hash(lookup.gate) : 0;
}

}  // namespace

// Tries the cheapest answer first: series state, a current stored outcome, a request already out,
// the throttle, and only then a new request. A pending cell carries the last known value where
// there is one, so the view need not go blank.
AggregateCell script_aggregate_value(const ScriptAggregateLookup& lookup, kui::EntityId asking,
                                     kui::App& app) {
    const AggregateLapSeries& series = lookup.series;
    if (series.state == AggregateLapSeries::State::unavailable)
        return AggregateReady{};
    if (series.state == AggregateLapSeries::State::loading)
        return AggregatePending{};
    script_aggregates::ScriptAggregates& cache = script_aggregates::cache_of(app);
    const ScriptAggregateKey key{.window = lookup.window,
                                 .lap_first = lookup.lap_first,
                                 .lap_second = lookup.lap_second,
                                 .evaluator = lookup.script->fingerprint(),
                                 .channel_slot = lookup.channel_slot,
                                 .context = context_hash(cache, lookup, app)};
    const kui::Instant now = app.clock().now();
    // Creates an empty entry for a new key. The reference stays good to the end of the function
    // because erasing happens only in the deferred dispatch.
    script_aggregates::CacheEntry& entry = cache.entries[key];
    entry.last_access = now;
    if (entry.stored && entry.stored->snapshot == series.snapshot) {
        if (const auto* failed = std::get_if<AggregateFailed>(&entry.stored->outcome))
            return AggregateCellFailed{failed->text};
        return AggregateReady{display_value(entry, lookup)};
    }
    // Newer data does not add a second request. The answer notifies the view, whose next lookup
    // sees that the snapshot differs and asks again.
    if (entry.in_flight) {
        subscribe(entry, asking);
        return AggregatePending{display_value(entry, lookup)};
    }
    // Samples added since the worker's base allow a continuation, for unwindowed values only. If
    // `added` stays null, a full evaluation is requested.
    std::shared_ptr<const std::vector<telemetry::TimedSample>> added;
    if (!lookup.window && entry.worker_base && series.samples_since)
        added = series.samples_since(*entry.worker_base);
    const kui::Duration period =
        added ? kui::Duration(continuation_throttle) : kui::Duration(full_request_throttle);
    // Only an entry that already has an outcome is throttled, so a first value is never held back.
    // With a period of 100 ms and a request sent 40 ms ago, the retry comes in 60 ms.
    if (entry.stored && entry.last_request && now - *entry.last_request < period) {
        schedule_retry(key, entry, period - (now - *entry.last_request), asking, app);
        return AggregatePending{display_value(entry, lookup)};
    }
    // State is worth keeping only where a continuation can follow: a series that still grows, seen
    // without a window.
    const bool keep = !lookup.window && series.growing;
    AggregationRequest request{.key = key,
                               .snapshot = series.snapshot,
                               .aggregation = lookup.script,
                               .samples = series.samples,
                               .base = std::nullopt,
                               .keep_state = keep,
                               .channel_unit = lookup.channel_unit};
    // The shorter sample list and the base go together; the added samples alone mean nothing
    // without the snapshot they follow.
    if (keep && added) {
        request.samples = added;
        request.base = entry.worker_base;
    } else if (!series.samples) {
        // Returns before in_flight and last_request are set, so the next lookup is free to try
        // again.
        return AggregatePending{};
    }
    if (key.context != 0)
        add_lap_sources(request, lookup);
    entry.in_flight = series.snapshot;
    entry.last_request = now;
    // Set ahead of the answer to the snapshot the worker will have reached; apply_results takes it
    // back on failure or lost state. It must come after request.base has copied the previous one.
    entry.worker_base = keep ? std::optional(series.snapshot) : std::nullopt;
    subscribe(entry, asking);
    cache.queue.push_back(std::move(request));
    // Lookups made before the dispatch runs share it, and so go out in one batch per worker.
    if (!cache.dispatch_scheduled) {
        cache.dispatch_scheduled = true;
        app.defer([](kui::App& deferred) { dispatch(deferred); });
    }
    return AggregatePending{display_value(entry, lookup)};
}

// Reduces the focus to the three fields that gate_hash mixes; no focused lap gives no gate.
std::optional<AggregateGateContext> aggregate_gate_of(const traces::LapFocusSnapshot& focus) {
    if (focus.kind == traces::LapFocusKind::none)
        return std::nullopt;
    return AggregateGateContext{.first = focus.focused.identity_first,
                                .second = focus.focused.identity_second,
                                .mode = focus.mode};
}

// The reference stays valid as long as the global keeps its shared cache, so callers can fetch it
// again cheaply instead of holding it across a wait.
script_aggregates::ScriptAggregates& script_aggregates::cache_of(kui::App& app) {
    if (!app.try_global<script_aggregates::ScriptAggregatesGlobal>())
        app.set_global(script_aggregates::ScriptAggregatesGlobal{});
    return *app.global<script_aggregates::ScriptAggregatesGlobal>().cache;
}

}  // namespace kelvanor::desk
