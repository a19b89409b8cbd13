/*
 * Collects replacements for channel traces as jobs and puts them in together. A job builder takes
 * a trace's snapshot and may recreate the trace with new settings; collect_job runs it for one
 * trace, the caller makes the result current, and push_current files it under its owner. validate
 * compares the traces with their snapshots and commit swaps the states. Repeated release_step
 * calls then start the follow-ups and free the old states bit by bit. Jobs name their owner by its
 * index in owners_, so that list must keep its order.
 */
#include "kelvanor-desk-model/traces/reload/reload_batch.hpp"

#include "kelvanor-desk-model/traces/reload/reload_landing.hpp"

#include <utility>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk::traces {
namespace {

// Room kept for the owners' reactions to new laps.
constexpr std::size_t kFollowUpRoom = 16;

bool measured_against_reference(const ChannelTrace& trace) {
    return trace.channel() && trace.channel()->uses_reference();
}

// Drops `held` in a task of its own on the UI thread, after the current update.
template <typename T>
void drop_later(kui::App& app, T held) {
    auto box = std::make_shared<T>(std::move(held));
    app.foreground()
        .spawn([box]() mutable -> kui::Task<void> {
            box.reset();
            co_return;
        })
        .detach();
}

}  // namespace

// The job comes back without a replacement when the trace gives no snapshot or
// recreate_if_unchanged yields nothing, so the caller has to test for it.
ReloadJob plain_job(ChannelTrace& trace, const ReplacementSetup& setup) {
    ReloadJob job;
    job.snapshot = trace.snapshot();
    if (!job.snapshot)
        return job;
    job.replacement = trace.recreate_if_unchanged(*job.snapshot);
    if (job.replacement && setup)
        setup(*job.replacement);
    return job;
}

ReplacementSetup unit_replacement_setup(UnitSet units) {
    return [units](ChannelTrace& replacement) { replacement.set_unit_system(units); };
}

ReplacementSetup reference_replacement_setup(std::optional<TraceLap> reference) {
    return [reference](ChannelTrace& replacement) { replacement.set_reference_lap(reference); };
}

ReplacementSetup selection_replacement_setup(std::optional<TraceLap> reference,
                                             std::shared_ptr<const std::vector<TraceLap>> selected,
                                             bool follows_selection) {
    return [=](ChannelTrace& replacement) {
        replacement.set_reference_lap(reference);
        if (follows_selection && replacement.fixed_laps())
            replacement.replace_fixed_laps(*selected);
    };
}

JobBuilder unit_job_builder(UnitSet units) {
    return [units](ChannelTrace& trace) -> std::optional<ReloadJob> {
        return plain_job(trace, unit_replacement_setup(units));
    };
}

// Takes only the snapshot. rebuild_replacement has to make the replacement later, since commit
// does not accept a job without one.
JobBuilder axis_job_builder() {
    return [](ChannelTrace& trace) -> std::optional<ReloadJob> {
        ReloadJob job;
        job.snapshot = trace.snapshot();
        return job;
    };
}

ReplacementSetup axis_replacement_setup(telemetry::LapAxis axis) {
    return [axis](ChannelTrace& replacement) { replacement.set_x_axis(axis); };
}

// A trace whose channel does not use a reference gets no job, which collect_job reports as NoJob.
JobBuilder reference_job_builder(std::optional<TraceLap> reference) {
    return [reference](ChannelTrace& trace) -> std::optional<ReloadJob> {
        if (!measured_against_reference(trace))
            return std::nullopt;
        return plain_job(trace, reference_replacement_setup(reference));
    };
}

JobBuilder selection_job_builder(std::optional<TraceLap> reference, bool reference_changed,
                                 std::shared_ptr<const std::vector<TraceLap>> selected,
                                 bool follows_selection) {
    return [=](ChannelTrace& trace) -> std::optional<ReloadJob> {
        // When the selection is followed, every trace gets a job. Otherwise it takes both a
        // changed reference and a channel that uses one, so reference_changed false gives no jobs
        // at all.
        if (!follows_selection && (!reference_changed || !measured_against_reference(trace)))
            return std::nullopt;
        std::optional<ReloadJob> job =
            plain_job(trace, selection_replacement_setup(reference, selected, follows_selection));
        job->owner_tag = follows_selection ? 1 : 0;
        return job;
    };
}

JobBuilder context_job_builder(std::optional<TraceLap> context_lap,
                               std::shared_ptr<const std::vector<TraceLap>> scope_laps,
                               OwnerLapScope scope) {
    return [=](ChannelTrace& trace) -> std::optional<ReloadJob> {
        std::optional<ReloadJob> job = plain_job(trace, [&](ChannelTrace& replacement) {
            replacement.set_reference_lap(context_lap);
            if (replacement.fixed_laps())
                replacement.replace_fixed_laps(*scope_laps);
            // Its lap computations wait for the commit, which opens the replacement's readiness
            // gate: a change that is refused or dropped has computed nothing.
            replacement.stage(replacement.page_gate());
        });
        // The tag records the scope the laps were taken for; ChannelContextPreparation compares it
        // with the owner's present scope.
        job->owner_tag = static_cast<std::uint8_t>(scope);
        return job;
    };
}

ReloadBatch::ReloadBatch(std::vector<ChannelOwnerHandle> owners) : owners_(std::move(owners)) {
    follow_ups_.reserve(kFollowUpRoom);
}

ReloadBatch::Collected ReloadBatch::collect_job(std::size_t owner_index, std::size_t trace_index,
                                                const JobBuilder& builder, kui::App& app) {
    if (owner_index >= owners_.size())
        telemetry::fail_invariant("reload batch: owner index out of range");
    Collected collected;
    bool ran = false;
    const bool found = owners_[owner_index]->visit_trace(
        trace_index,
        [&](ChannelTrace& trace, kui::App&) {
            ran = true;
            collected.job = builder(trace);
        },
        app);
    // Two empty results are told apart: no trace at this index, which lets a scan leave the owner,
    // and a trace for which the builder made no job.
    if (!found) {
        collected.job.reset();
        collected.outcome = CollectOutcome::NoSuchTrace;
        return collected;
    }
    if (!ran || !collected.job) {
        collected.job.reset();
        collected.outcome = CollectOutcome::NoJob;
        return collected;
    }
    collected.job->owner_index = owner_index;
    collected.job->trace_index = trace_index;
    collected.outcome = CollectOutcome::Job;
    return collected;
}

void ReloadBatch::rebuild_replacement(const ReplacementSetup& setup, kui::App& app) {
    if (!current || !current->snapshot)
        telemetry::fail_invariant("reload batch: no current job with a snapshot");
    // The former replacement goes first, so a trace that is missing or has changed leaves the job
    // without one instead of with one built from the earlier setup.
    current->replacement.reset();
    ReloadJob& job = *current;
    owners_[job.owner_index]->visit_trace(
        job.trace_index,
        [&](ChannelTrace& trace, kui::App&) {
            job.replacement = trace.recreate_if_unchanged(*job.snapshot);
            if (job.replacement && setup)
                setup(*job.replacement);
        },
        app);
}

bool ReloadBatch::is_current_unchanged(kui::App& app) {
    if (!current || !current->snapshot)
        return false;
    // Stays false when the visitor does not run, so a trace that has gone counts as changed.
    bool unchanged = false;
    owners_[current->owner_index]->visit_trace(
        current->trace_index,
        [&](ChannelTrace& trace, kui::App&) {
            unchanged = trace.unchanged_since(*current->snapshot);
        },
        app);
    return unchanged;
}

// After a commit the replacement fields hold the former states, so from then on this stops their
// work instead.
void ReloadBatch::cancel_background_work() {
    if (current && current->replacement)
        current->replacement->cancel_background_work();
    for (ReloadJob& job : jobs_)
        if (job.replacement)
            job.replacement->cancel_background_work();
}

void ReloadBatch::push_current() {
    if (!current)
        telemetry::fail_invariant("reload batch: no current job to push");
    ReloadJob job = std::move(*current);
    current.reset();
    // Neighbouring jobs of one owner share a group, and first_job marks where they begin in jobs_.
    // Traces 0 and 1 of owner 0 followed by trace 0 of owner 2 give two groups, with first_job 0
    // and 2.
    if (groups_.empty() || groups_.back().owner_index != job.owner_index)
        groups_.push_back(
            {.trace_indices = {}, .owner_index = job.owner_index, .first_job = jobs_.size()});
    groups_.back().trace_indices.push_back(job.trace_index);
    jobs_.push_back(std::move(job));
    ++trace_cursor;
    lap_cursor = 0;
}

bool ReloadBatch::visit_group(const JobGroup& group, bool laps_changed, kui::App& app,
                              const std::function<void(ReloadJob&, ChannelTrace&)>& visit,
                              DeferredAction* follow_up) {
    TraceUpdate update = owners_[group.owner_index]->update_traces(
        group.trace_indices,
        [&](std::size_t position, ChannelTrace& trace, kui::App&) {
            // position counts within the group's trace_indices: with first_job 2, position 1 is
            // the job at index 3. This needs a group's jobs to lie next to each other.
            visit(jobs_.at(group.first_job + position), trace);
        },
        laps_changed, app);
    if (follow_up)
        *follow_up = std::move(update.follow_up);
    // Caches the owner gave up are destroyed on the background executor, which keeps that cost out
    // of the update.
    if (update.taken_caches)
        app.background().run([held = std::move(update.taken_caches)]() mutable { held.reset(); });
    return update.all_found;
}

// Replaces nothing. One missing or altered trace refuses the whole batch, so a caller that commits
// only on true does not land a change on traces that have moved on.
bool ReloadBatch::validate(kui::App& app) {
    for (const JobGroup& group : groups_) {
        bool unchanged = true;
        const bool found = visit_group(
            group, false, app,
            [&](ReloadJob& job, ChannelTrace& trace) {
                if (!job.snapshot || !trace.unchanged_since(*job.snapshot))
                    unchanged = false;
            },
            nullptr);
        if (!found || !unchanged)
            return false;
    }
    return true;
}

void ReloadBatch::commit(bool laps_changed, kui::App& app) {
    for (const JobGroup& group : groups_) {
        DeferredAction follow_up;
        visit_group(
            group, laps_changed, app,
            [](ReloadJob& job, ChannelTrace& trace) {
                if (!job.replacement)
                    telemetry::fail_invariant(
                        "reload batch: a job has no replacement at the commit");
                // replace_state hands back the state it displaced, which takes the replacement's
                // place in the job until retire_one frees it. Snapshots are not compared here, so
                // validate has to pass just before.
                job.replacement = trace.replace_state(std::move(*job.replacement));
            },
            &follow_up);
        if (follow_up)
            follow_ups_.push_back(std::move(follow_up));
    }
    // The landing is announced once for the batch, after every group has been visited and while
    // the follow-ups are still queued.
    tell_reload_landed(app);
}

// Starts one follow-up a call, the last queued first. It runs in a task of its own, so app has to
// outlive that task.
bool ReloadBatch::start_follow_up(kui::App& app) {
    if (follow_ups_.empty())
        return false;
    DeferredAction action = std::move(follow_ups_.back());
    follow_ups_.pop_back();
    kui::App* target = &app;
    app.foreground()
        .spawn([action = std::move(action), target]() -> kui::Task<void> {
            action(*target);
            co_return;
        })
        .detach();
    return true;
}

void ReloadBatch::retire_one(kui::App& app) {
    const bool from_current = current.has_value();
    if (!from_current && jobs_.empty())
        return;
    // A job still under construction is retired before the pushed ones, which go from the last to
    // the first.
    ReloadJob& candidate = from_current ? *current : jobs_.back();
    if (candidate.replacement && !candidate.replacement->retire_step())
        return;  // more of this state is left for the next call
    drop_later(app,
               std::make_pair(std::move(candidate.replacement), std::move(candidate.snapshot)));
    if (from_current)
        current.reset();
    else
        jobs_.pop_back();
}

// Follow-ups go first: no state is retired while one is still queued.
void ReloadBatch::release_step(kui::App& app) {
    if (!start_follow_up(app))
        retire_one(app);
}

}  // namespace kelvanor::desk::traces
