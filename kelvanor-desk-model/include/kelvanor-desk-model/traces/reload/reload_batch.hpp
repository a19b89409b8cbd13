#pragma once
// The shared machinery of a staged rebuild of every channel trace (a change of units, x-axis,
// reference lap, lap selection or analysis context): it walks the owners and their traces, keeps
// one job per trace (a replacement and a snapshot of the live trace), checks before the commit
// that no live trace was edited, swaps every replacement in within one update, schedules one page
// refresh, and then releases the old states a piece per call. Every operation does a bounded
// amount of work on the UI thread and returns; the stage that owns the batch decides when.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"

namespace kelvanor::desk::traces {

struct ReloadJob {
    // The rebuilt trace before the commit; the retired old state after it.
    std::optional<ChannelTrace> replacement;
    // Absent when the trace was suspended when the job was built.
    std::optional<TraceSnapshot> snapshot;
    std::size_t owner_index = 0;
    std::size_t trace_index = 0;
    // The owner's lap scope (context changes) or whether it follows the selection (selection
    // changes); 0 for the other changes.
    std::uint8_t owner_tag = 0;
};

// One run of consecutive jobs of one owner: the jobs from `first_job` on, one per trace index.
struct JobGroup {
    std::vector<std::size_t> trace_indices;
    std::size_t owner_index = 0;
    std::size_t first_job = 0;
};

// Builds the job of a live trace; nothing when the change leaves this trace alone.
using JobBuilder = std::function<std::optional<ReloadJob>(ChannelTrace&)>;
// Sets up a replacement for the change before it is warmed or installed.
using ReplacementSetup = std::function<void(ChannelTrace&)>;

enum class CollectOutcome : std::uint8_t { Job, NoJob, NoSuchTrace };

// The job a trace gets: its snapshot and, unless it is suspended or was edited since, a
// replacement rebuilt from its saved record and set up by `setup`. A suspended trace gets a job
// without snapshot or replacement.
ReloadJob plain_job(ChannelTrace& trace, const ReplacementSetup& setup);

// How each change sets up a replacement; the job builders below use them, and a job collected
// without its replacement is rebuilt with them.
ReplacementSetup unit_replacement_setup(UnitSet units);
ReplacementSetup reference_replacement_setup(std::optional<TraceLap> reference);
// The reference and, for an owner that follows the selection, the selected laps of a trace
// with fixed laps.
ReplacementSetup selection_replacement_setup(std::optional<TraceLap> reference,
                                             std::shared_ptr<const std::vector<TraceLap>> selected,
                                             bool follows_selection);

// The job builders of the changes.
JobBuilder unit_job_builder(UnitSet units);
// An axis change collects jobs without replacements; rebuild_replacement builds them with this.
JobBuilder axis_job_builder();
ReplacementSetup axis_replacement_setup(telemetry::LapAxis axis);
// Only traces whose channel is measured against the reference lap get a job.
JobBuilder reference_job_builder(std::optional<TraceLap> reference);
// For an owner that follows the selection every trace gets the reference and, with fixed laps,
// the selected laps; for any other owner only reference-measured traces get a job, and none when
// the reference did not change.
JobBuilder selection_job_builder(std::optional<TraceLap> reference, bool reference_changed,
                                 std::shared_ptr<const std::vector<TraceLap>> selected,
                                 bool follows_selection);
// The context's reference lap and, with fixed laps, the scope's laps. The replacement is staged
// so that its lap caches are warmed one lap per step; they compute after the commit.
JobBuilder context_job_builder(std::optional<TraceLap> context_lap,
                               std::shared_ptr<const std::vector<TraceLap>> scope_laps,
                               OwnerLapScope scope);

class ReloadBatch {
  public:
    explicit ReloadBatch(std::vector<ChannelOwnerHandle> owners = {});

    struct Collected {
        CollectOutcome outcome = CollectOutcome::NoJob;
        std::optional<ReloadJob> job;
    };
    // Visits trace `trace_index` of owner `owner_index` with the builder.
    Collected collect_job(std::size_t owner_index, std::size_t trace_index,
                          const JobBuilder& builder, kui::App& app);
    // Builds the current job's replacement again from its snapshot; stays absent when the trace
    // is missing, suspended or edited.
    void rebuild_replacement(const ReplacementSetup& setup, kui::App& app);
    // The current job's trace is still as its snapshot says (false when it is missing).
    bool is_current_unchanged(kui::App& app);
    // Moves the current job into the list and steps to the owner's next trace.
    void push_current();
    // Every group's owner finds all its traces and every one is unchanged.
    bool validate(kui::App& app);
    // Installs every replacement, keeping the old states for release, then marks the page gate.
    void commit(bool laps_changed, kui::App& app);
    // Starts the last follow-up left; false when none is.
    bool start_follow_up(kui::App& app);
    // Releases one piece of the last old state, dropping the state in a task of its own once
    // nothing else is left of it.
    void retire_one(kui::App& app);
    // A follow-up, or else one retirement step.
    void release_step(kui::App& app);
    // A batch that will not be committed stops what its replacements still compute.
    void cancel_background_work();
    // Nothing is left to start or release.
    bool released() const { return follow_ups_.empty() && !current && jobs_.empty(); }

    std::optional<ReloadJob> current;
    std::size_t owner_cursor = 0;
    std::size_t trace_cursor = 0;
    std::size_t lap_cursor = 0;
    std::size_t cache_count = 0;

    const std::vector<ChannelOwnerHandle>& owners() const { return owners_; }
    const std::vector<ReloadJob>& jobs() const { return jobs_; }
    const std::vector<JobGroup>& groups() const { return groups_; }
    std::size_t follow_up_count() const { return follow_ups_.size(); }

  private:
    bool visit_group(const JobGroup& group, bool laps_changed, kui::App& app,
                     const std::function<void(ReloadJob&, ChannelTrace&)>& visit,
                     DeferredAction* follow_up);

    std::vector<ChannelOwnerHandle> owners_;
    std::vector<ReloadJob> jobs_;
    std::vector<JobGroup> groups_;
    std::vector<DeferredAction> follow_ups_;
};

}  // namespace kelvanor::desk::traces
