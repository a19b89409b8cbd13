/*
 * Offers the tracker's state through one published read operation, `inspect`; the feature's three
 * read methods end in the same function. That function refuses arguments, then builds one JSON
 * record from the atomic fields, the headroom readings, the step rings and percentile summaries of
 * the frame timings. The tracker is only read, field by field, so neighbouring values can come
 * from slightly different moments.
 */
#include "kelvanor-application/responsiveness/responsiveness_feature.hpp"

#include <algorithm>
#include <vector>

#include "kelvanor-application/records/operation_schema_roots.hpp"

namespace kelvanor::application {
namespace {

std::uint64_t difference(std::uint64_t later, std::uint64_t earlier) {
    return later > earlier ? later - earlier : 0;
}

}  // namespace

FeatureDescriptor responsiveness_feature() {
    FeatureDescriptor feature;
    feature.id = "responsiveness";
    feature.description = "Cooperative assistant admission and CPU timing diagnostics";
    feature.version = 3;
    feature.operations.push_back(register_table_operation(
        "responsiveness", "inspect",
        "Inspect UI-step pacing during interaction, diagnostic OS readings and bounded CPU timing "
        "samples. This does not measure input-to-present latency.",
        ExecutionClass::published_read));
    return feature;
}

Json cpu_sample_summary(const std::array<std::atomic<std::uint64_t>, frame_sample_slots>& samples,
                        std::uint64_t count) {
    // count is the number of samples recorded so far, not the number kept, so it is capped at the
    // array's size. Before the array is full, the slots below count are the ones written.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, samples.size()));
    std::vector<std::uint64_t> sorted(n);
    for (std::size_t i = 0; i < n; ++i) {
        sorted[i] = samples[i].load(std::memory_order_relaxed);
    }
    // Sorting a copy gives the ranks; the order in which samples arrived is lost, but no figure
    // here needs it.
    std::sort(sorted.begin(), sorted.end());
    auto percentile = [&](std::size_t p) -> Json {
        // Nearest rank, rounded up. With 10 samples p50 has rank 5 and index 4, while p95 and p99
        // both have rank 10 and index 9, the largest. With none, rank and index are 0, `index < n`
        // fails and the result is null.
        const std::size_t rank = (n * p + 99) / 100;
        const std::size_t index = rank == 0 ? 0 : rank - 1;
        return index < n ? Json(sorted[index]) : Json(nullptr);
    };
    Json summary = Json::object();
    summary["retained_samples"] = n;
    summary["p50_us"] = percentile(50);
    summary["p95_us"] = percentile(95);
    summary["p99_us"] = percentile(99);
    // back() on an empty vector is undefined, hence the test.
    summary["max_us"] = n == 0 ? Json(nullptr) : Json(sorted.back());
    return summary;
}

Json responsiveness_diagnostics(const Responsiveness& tracker) {
    // now, frames and waiting_since are read once: the differences share one present time, and
    // both timing summaries use the very count that is reported.
    const std::uint64_t now = tracker.now_us();
    const std::uint64_t frames = tracker.frame_count.load();
    const std::uint64_t waiting_since = tracker.ui_waiting_since_us.load();
    // Every other field is read as its key is written, so that a key shows the tracker as it is
    // then rather than as it was when the record began.
    const auto since_interaction = [&] {
        return difference(now, tracker.last_interaction_us.load());
    };

    Json record = Json::object();
    record["native_detectors"] = Json{{"started", tracker.native_detectors_started.load()},
                                      {"completed", tracker.native_detectors_completed.load()},
                                      {"failed", tracker.native_detectors_failed.load()}};
    record["script_reload"] =
        Json{{"requested_generation", tracker.script_reload_requested_generation.load()},
             {"completed_generation", tracker.script_reload_completed_generation.load()},
             {"channels_updated", tracker.script_reload_channels_updated.load()},
             {"failures", tracker.script_reload_failures.load()}};
    // Takes a fresh time, because a sample stored after now was read would otherwise show an age
    // of 0.
    record["resources"] = tracker.headroom.to_json(tracker.now_us());
    record["ui_steps"] = tracker.ui_steps.summary();
    record["channel_steps"] = tracker.channel_steps.summary();
    record["enabled"] = tracker.assistant_access_enabled.load();
    record["background_admitted"] = tracker.background_admitted();
    const auto reason = tracker.analysis_block_reason();
    record["analysis_block_reason"] = reason ? Json(std::string(*reason)) : Json(nullptr);
    // The same window test as in_interaction, but against the record's now; an interaction noted
    // after it counts as 0 µs ago.
    record["interaction"] =
        since_interaction() < interaction_window_us ? Json("interaction") : Json(nullptr);
    record["ui_scheduling"] = "one_step_per_frame";
    record["ui_interactive_step_budget_us"] = interactive_step_budget_us;
    record["ui_max_interaction_deferral_us"] = max_interaction_deferral_us;
    record["ui_cost_estimate_us"] = tracker.ui_cost_estimate_us.load();
    // 0 marks that no step is waiting, so it becomes null and not a very long wait.
    record["ui_waiting_for_interaction_us"] =
        waiting_since == 0 ? Json(nullptr) : Json(difference(now, waiting_since));
    record["ui_steps_during_interaction"] = tracker.ui_steps_during_interaction.load();
    record["ui_steps_after_interaction_deferral"] =
        tracker.ui_steps_after_interaction_deferral.load();
    record["ui_step_used"] = tracker.ui_step_used.load();
    // Reaches 0 once the yield time has passed, as difference does not wrap.
    record["ui_yield_us_remaining"] = difference(tracker.ui_yield_until_us.load(), now);
    record["commit_count"] = tracker.commit_count.load();
    record["commit_last_us"] = tracker.commit_last_us.load();
    record["commit_max_us"] = tracker.commit_max_us.load();
    record["publication_count"] = tracker.publication_count.load();
    record["publication_max_us"] = tracker.publication_max_us.load();
    record["preparation_count"] = tracker.preparation_count.load();
    record["preparation_max_us"] = tracker.preparation_max_us.load();
    record["retirement_count"] = tracker.retirement_count.load();
    record["retirement_max_us"] = tracker.retirement_max_us.load();
    record["ui_work_this_frame_us"] = tracker.ui_work_this_frame_us.load();
    // What is left of the window since the last interaction, and 0 once it is over.
    record["interaction_quiet_us_remaining"] =
        difference(interaction_window_us, since_interaction());
    record["frame_timing_policy"] = "diagnostic_only";
    record["rendering_pressure"] = false;
    record["frame_count"] = frames;
    // One count serves both arrays because record_frame_cpu fills the same slot in each before
    // counting.
    record["frame_cpu"] = cpu_sample_summary(tracker.frame_cpu_us, frames);
    record["submission_cpu"] = cpu_sample_summary(tracker.submission_cpu_us, frames);
    record["measurement"] =
        "CPU scene construction and submission; excludes GPU completion and visible presentation";
    record["visible_presentation_measured"] = false;
    return record;
}

Outcome inspect_responsiveness(const Responsiveness& tracker, const Json& arguments) {
    // Both tests are needed: a null value also counts as empty, yet only `{}` is accepted.
    if (!arguments.is_object() || !arguments.empty()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "No arguments are accepted."));
    }
    return responsiveness_diagnostics(tracker);
}

Outcome ResponsivenessFeature::read(const Json&, Json arguments) const {
    return inspect_responsiveness(*tracker_, arguments);
}

// The operation name is ignored, since the feature declares just one operation.
Outcome ResponsivenessFeature::read_operation(std::string_view, const Json&, Json arguments) const {
    return inspect_responsiveness(*tracker_, arguments);
}

// The snapshot is not used; the answer comes from the live tracker.
Outcome ResponsivenessFeature::read_published(std::string_view, const Json&, const SnapshotRef&,
                                              Json arguments) const {
    return inspect_responsiveness(*tracker_, arguments);
}

}  // namespace kelvanor::application
