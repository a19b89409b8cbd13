// Evaluation of a channel on an outing by variant, and the process-wide cache
// that lets every view of one scripted channel on one outing share a run.
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"

#include <list>
#include <mutex>
#include <set>

#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/scripting/channels/derived_channels.hpp"
#include "telemetry-lib/scripting/channels/reference_lap_context.hpp"
#include "telemetry-lib/scripting/execution/script_evaluation.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr std::string_view kChannelLogTarget = "telemetry_lib::channels::script::channel";
// The limit counts entries, not memory: inserting run 65 pushes out the oldest insertion.
constexpr std::size_t kMaxCachedRuns = 64;

// The first four fields are the key that find_run matches; a change in one of them, such as
// another reference key, gives a separate run. Dropping an entry releases only the cache's share
// of the evaluation.
struct CachedRun {
    std::uint64_t storage = 0;
    std::optional<std::uint64_t> track;
    ScriptedMathChannel definition;
    std::string reference_key;
    std::shared_ptr<ScriptEvaluation> evaluation;
    std::uint64_t last_used = 0;
};

// The lock guards both the list and the clock, a counter that rises with each hit and insertion
// and so orders entries by last use without reading the time.
struct RunCache {
    std::mutex lock;
    std::list<CachedRun> entries;  // oldest insertion first
    std::uint64_t clock = 0;
};

// Let go of the least recently used finished run; false when none is left.
bool reclaim_finished_run();

RunCache& run_cache() {
    // Never destroyed: detached workers may still reach it at exit.
    static RunCache* cache = [] {
        set_script_memory_reclaimer(reclaim_finished_run);
        return new RunCache();
    }();
    return *cache;
}

// Scans for the finished run with the smallest last_used; unfinished runs stay cached, so later
// callers can still join them. With last uses 5 (running), 7 and 9 (both finished), the run with 7
// goes.
bool reclaim_finished_run() {
    // Declared outside the locked block, so the cache's hold on the run is released after
    // unlocking and any cleanup does not hold up other users of the cache.
    std::list<CachedRun> removed;
    {
        RunCache& cache = run_cache();
        std::lock_guard guard(cache.lock);
        auto victim = cache.entries.end();
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            if (it->evaluation->done() &&
                (victim == cache.entries.end() || it->last_used < victim->last_used)) {
                victim = it;
            }
        }
        if (victim == cache.entries.end())
            return false;
        removed.splice(removed.end(), cache.entries, victim);
    }
    return true;
}

// The caller must hold the cache lock, since a hit updates the clock and the entry. The cheap
// fields are compared first and the whole definition last.
std::shared_ptr<ScriptEvaluation> find_run(RunCache& cache, const CachedRun& wanted) {
    for (CachedRun& entry : cache.entries) {
        if (entry.storage == wanted.storage && entry.track == wanted.track &&
            entry.reference_key == wanted.reference_key && entry.definition == wanted.definition) {
            entry.last_used = ++cache.clock;
            return entry.evaluation;
        }
    }
    return nullptr;
}

// The laps a run compares against: the reference's own, which give it the track its laps are
// found on; none when the run ignores the reference.
ExecutionLaps run_laps(const ReferenceContext* reference, bool use_reference, EvaluationAxis axis) {
    ExecutionLaps laps;
    // use_reference may be true only with a non-null reference, which is dereferenced below;
    // run_script_math_channel sees to that.
    if (!use_reference)
        return laps;
    laps.reference.reference_lap = reference->reference_lap();
    if (laps.reference.reference_lap)
        laps.laps = source_laps(*laps.reference.reference_lap);
    laps.axis = lap_axis_of(axis);
    return laps;
}

std::string run_name(const OutingPart& part, const ScriptedMathChannel& definition) {
    return "math:" + std::to_string(part.storage_identity()) + ":" +
           std::to_string(definition.source_hash());
}

Column rows_of(const OutingView& outing,
               std::optional<double> (OutingView::*read)(std::size_t) const) {
    Column column(outing.times().size());
    for (std::size_t row = 0; row < column.size(); ++row)
        column[row] = (outing.*read)(row);
    return column;
}

std::optional<Column> recorded_column(const OutingView& outing,
                                      const std::optional<ChannelName>& name) {
    if (!name || !outing.records_channel(*name))
        return std::nullopt;
    return outing.recorded_values(*name);
}

void log_failure(const ScriptedMathChannel& definition, const ScriptError& error) {
    module_logger(kChannelLogTarget)->error("math channel '{}': {}", *definition.name, error.fmt());
}

struct PartRun {
    std::uint64_t storage = 0;
    std::shared_ptr<const OutingRunOutput> output;  // null: not ready yet
};

// Works in two passes: obtain one run per distinct storage, then walk the outing's rows and read
// each from the run of its part. A column shorter than the outing's times means the output has run
// out at that row, while an empty entry means the row has no value.
std::optional<Column> evaluate_scripted(const ScriptedMathChannel& definition,
                                        const OutingView& outing,
                                        const EvaluationContext& context) {
    std::vector<PartRun> runs;
    std::set<std::uint64_t> seen;
    for (const OutingPart& part : outing.parts()) {
        // Parts with the same storage share one run: three parts over storages 7, 7 and 9 ask for
        // two.
        if (!seen.insert(part.storage_identity()).second)
            continue;
        auto evaluation =
            run_script_math_channel(definition, part, context.reference, context.axis);
        if (!evaluation) {
            log_failure(definition, evaluation.error());
            return std::nullopt;
        }
        // With wait set this waits for the run's result; otherwise a run without one yet gives an
        // empty optional, stored below as a null output.
        std::optional<OutingRunResult> result =
            context.wait ? (*evaluation)->wait() : (*evaluation)->result();
        // Two layers: the optional says whether there is a result, the expected inside it whether
        // the run succeeded. One failed part fails the whole column.
        if (result && !*result) {
            log_failure(definition, result->error());
            return std::nullopt;
        }
        runs.push_back({part.storage_identity(), result ? **result : nullptr});
    }
    Column column;
    column.reserve(outing.times().size());
    std::uint64_t cursor_storage = 0;
    std::optional<RunOutputCursor> cursor;
    for (double time : outing.times()) {
        auto at = outing.part_at(time);
        // A row that lies in no part still gets an entry, which keeps the column lined up with the
        // times.
        if (!at) {
            column.emplace_back();
            continue;
        }
        std::uint64_t storage = outing.parts()[at->part].storage_identity();
        // The cursor is kept while consecutive rows stay in one storage and rebuilt when the
        // storage changes; runs keeps the output alive meanwhile.
        if (!cursor || storage != cursor_storage) {
            auto run = std::find_if(runs.begin(), runs.end(),
                                    [&](const PartRun& r) { return r.storage == storage; });
            if (run == runs.end()) {
                column.emplace_back();
                continue;
            }
            // Stops instead of filling in empties, which would look like rows the script left
            // without a value.
            if (!run->output)
                break;
            cursor.emplace(*run->output);
            cursor_storage = storage;
        }
        RunOutputValue value = cursor->at(at->local_time);
        if (std::holds_alternative<RunOutputEnd>(value))
            break;
        column.push_back(std::get<std::optional<double>>(value));
    }
    return column;
}

}  // namespace

std::string_view evaluation_axis_name(EvaluationAxis axis) {
    switch (axis) {
        case EvaluationAxis::Laptime:
            return "Laptime";
        case EvaluationAxis::Distance:
            return "Distance";
        case EvaluationAxis::TrackDistance:
            return "TrackDistance";
    }
    return "Laptime";
}

Column evaluate_base_channel(BaseChannel base, const OutingView& outing) {
    return outing.base_column(base);
}

// The first three cases compare against a reference and give nullopt without one; the rest depend
// on the outing alone.
std::optional<Column> evaluate_computed_channel(ComputedChannel computed, const OutingView& outing,
                                                const ReferenceContext* reference) {
    switch (computed) {
        case ComputedChannel::DeltaT:
            return reference ? std::optional(delta_t_to_reference(outing, *reference))
                             : std::nullopt;
        case ComputedChannel::TimeGain:
            return reference ? std::optional(time_gain_to_reference(outing, *reference))
                             : std::nullopt;
        case ComputedChannel::LateralOffset:
            return reference ? std::optional(lateral_offset_to_reference(outing, *reference))
                             : std::nullopt;
        case ComputedChannel::TrackDistance:
            return rows_of(outing, &OutingView::track_distance);
        case ComputedChannel::DistanceTraveled:
            return rows_of(outing, &OutingView::distance_traveled);
        case ComputedChannel::ElapsedTime:
            return rows_of(outing, &OutingView::elapsed_time);
        case ComputedChannel::LateralG:
            return compute_lateral_g(outing);
        case ComputedChannel::LongitudinalG:
            return compute_longitudinal_g(outing);
        case ComputedChannel::HorizontalG:
            return compute_horizontal_g(outing);
        case ComputedChannel::YawRate:
            return compute_yaw_rate(outing);
    }
    return std::nullopt;
}

std::optional<Column> evaluate_math_channel(const MathChannel& math, const OutingView& outing,
                                            const EvaluationContext& context) {
    if (const auto* smoothed = math.smoothed_channel()) {
        auto inner = evaluate_channel(*smoothed->channel, outing, context);
        if (!inner)
            return std::nullopt;
        // smooth_channel returns nullopt unless the column has an entry for each row, so a
        // scripted channel that is still short of rows yields nothing here rather than a smoothed
        // beginning.
        return smooth_channel(outing, *inner, smoothed->amount());
    }
    return evaluate_scripted(*math.scripted_channel(), outing, context);
}

// Serves base and recorded channels without evaluating anything. Computed and math channels leave
// the name empty and give nullopt, so the caller must turn to evaluate_channel for them.
std::optional<ChannelValues> shared_channel_values(const Channel& channel,
                                                   const OutingView& outing) {
    std::optional<ChannelName> name;
    if (const auto* base = channel.base())
        return outing.shared_base_values(*base);
    if (const auto* mandatory = channel.mandatory())
        name = outing.mandatory_channel(*mandatory);
    else if (const auto* extra = channel.extra())
        name = *extra;
    if (!name || !outing.records_channel(*name))
        return std::nullopt;
    return outing.shared_values(*name);
}

// The four checks leave math as the last kind, so the final dereference is valid. For a mandatory
// or extra channel, nullopt means the outing does not record it.
std::optional<Column> evaluate_channel(const Channel& channel, const OutingView& outing,
                                       const EvaluationContext& context) {
    if (const auto* base = channel.base())
        return evaluate_base_channel(*base, outing);
    if (const auto* computed = channel.computed())
        return evaluate_computed_channel(*computed, outing, context.reference);
    if (const auto* mandatory = channel.mandatory())
        return recorded_column(outing, outing.mandatory_channel(*mandatory));
    if (const auto* extra = channel.extra())
        return recorded_column(outing, *extra);
    return evaluate_math_channel(*channel.math(), outing, context);
}

// Finds or creates the shared run for this definition, part and, where used, reference and axis,
// then hands it the part. A script that fails to parse or is not a math script returns an error
// before the cache is touched.
std::expected<std::shared_ptr<ScriptEvaluation>, ScriptError> run_script_math_channel(
    const ScriptedMathChannel& definition, const OutingPart& part,
    const ReferenceContext* reference, EvaluationAxis axis) {
    auto meta =
        parse_script_meta_cached(*definition.source, definition.modules, kDeclarationLimits);
    if (!meta)
        return std::unexpected(meta.error());
    if ((*meta)->kind != ScriptKind::Math) {
        return std::unexpected(
            ScriptError::invalid_script("A " + std::string(script_kind_name((*meta)->kind)) +
                                        " script cannot be used as a math channel"));
    }
    // A script that ignores the reference gets an empty reference key, so changing the reference
    // lap or the axis finds the same run instead of starting another.
    bool use_reference = reference && definition.uses_reference();
    CachedRun wanted{part.storage_identity(),
                     part.track_identity,
                     definition,
                     use_reference ? reference->key_text(axis) : std::string(),
                     nullptr,
                     0};
    RunCache& cache = run_cache();
    std::shared_ptr<ScriptEvaluation> chosen;
    {
        std::lock_guard guard(cache.lock);
        chosen = find_run(cache, wanted);
    }
    // Outlives the guard below, so the cache's hold on an evicted run is released after unlocking.
    std::list<CachedRun> released;
    if (!chosen) {
        // Started without a part: one that loses the race below never runs.
        auto started = ScriptEvaluation::start(
            OutingRunRequest::of_channel(definition, run_name(part, definition)));
        std::lock_guard guard(cache.lock);
        // Looks again because another thread may have inserted the same run between the two locks;
        // without this, two entries could serve one key.
        chosen = find_run(cache, wanted);
        if (!chosen) {
            // Evicts by insertion order, finished or not; callers that hold the evicted evaluation
            // keep it alive through their own pointer.
            if (cache.entries.size() >= kMaxCachedRuns)
                released.splice(released.end(), cache.entries, cache.entries.begin());
            wanted.evaluation = started;
            wanted.last_used = ++cache.clock;
            cache.entries.push_back(std::move(wanted));
            chosen = std::move(started);
        }
    }
    // Handed the part as it is now on every call, a run on an outing that grows goes on over the
    // rows it gained rather than answering with the rows it had when it started.
    chosen->run_over(part, run_laps(reference, use_reference, axis));
    return chosen;
}

void purge_script_math_runs(const TelemetryFile& outing) {
    // A throwaway part, built to get the same identity that keys the cached runs.
    std::uint64_t storage = OutingPart{outing, std::nullopt}.storage_identity();
    std::list<CachedRun> removed;
    RunCache& cache = run_cache();
    std::lock_guard guard(cache.lock);
    for (auto it = cache.entries.begin(); it != cache.entries.end();) {
        // Taken before the splice, which moves the node into the other list; advancing from it
        // afterwards would walk that list instead of the cache.
        auto next = std::next(it);
        if (it->storage == storage)
            removed.splice(removed.end(), cache.entries, it);
        it = next;
    }
    // `removed` is released after the lock: it is declared before the guard.
}

}  // namespace kelvanor::telemetry::scripting
