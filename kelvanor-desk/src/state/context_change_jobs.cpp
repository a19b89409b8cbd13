/*
 * Carries out unit and reference changes that need channel traces rebuilt, as a job that advances
 * in small steps and then commits. A start function turns the prepared payload into a
 * TraceReloadJob, which pairs the channel owners with a TraceReloadChange: callbacks that build
 * trace jobs, check that the change still holds and write the new state. Each advance visits at
 * most one trace until the owners are used up. The commit checks once more, validates the batch,
 * commits it and then writes the setting or the selection.
 */
#include "kelvanor-desk/state/context_change_jobs.hpp"

#include "kelvanor-desk/state/app_settings.hpp"
#include "kelvanor-desk/state/context_change.hpp"
#include "kelvanor-desk/state/lap_identities.hpp"
#include "kelvanor-desk/state/lap_selection_feature.hpp"
#include "kelvanor-desk/state/selection_publication.hpp"
#include "kelvanor-desk/state/settings_changes.hpp"
#include "kelvanor-desk/state/workspace_document.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;

constexpr std::uint64_t busy_retry_ms = 250;

ApplicationError conflict(const char* message) {
    return ApplicationError::make(ErrorCode::conflict, message);
}

// A null counter reads as 0, so callers cannot tell it from a counter that stands at 0.
std::uint64_t counter_of(const std::shared_ptr<std::atomic<std::uint64_t>>& counter) {
    return counter ? counter->load() : 0;
}

std::uint64_t settings_revision(const kui::App& app) {
    const auto* revision = app.try_global<AppSettingsRevision>();
    return revision ? counter_of(revision->counter) : 0;
}

std::uint64_t selection_revision(const kui::App& app) {
    const auto* revision = app.try_global<SelectionRevision>();
    return revision ? counter_of(revision->counter) : 0;
}

std::expected<std::vector<traces::ChannelOwnerHandle>, ApplicationError> owners(kui::App& app) {
    return traces::collect_channel_owners(app);
}

// The callbacks hold the preparation by shared pointer, which keeps it alive after
// start_unit_change has returned.
TraceReloadChange unit_change(std::shared_ptr<const UnitChangePreparation> preparation) {
    return {
        .builder = traces::unit_job_builder(preparation->after),
        .check = [preparation](kui::Window& window,
                               kui::App& app) -> std::expected<void, ApplicationError> {
            auto checked = check_unit_preparation(*preparation, window, app);
            if (!checked)
                return std::unexpected(std::move(checked.error()));
            return {};
        },
        .write =
            [preparation](const application::UiCommitRequest&, kui::Window& window, kui::App& app) {
                auto changed = commit_unit_change(*preparation, window, app);
                if (!changed)
                    return UiCommitStep::failed(std::move(changed.error()));
                return UiCommitStep::committed(*changed, settings_revision);
            },
        .limit_message = unit_change_limit_message,
        .channel_changed_message = unit_channel_changed_message};
}

// A reference change is a plan that keeps the selected laps; its undo may leave no reference.
bool is_reference_plan(const SelectionPlan& plan) {
    // Moving the reference from lap A to lap B with A and B selected qualifies; a plan that also
    // adds lap C does not.
    return plan.before.entries == plan.after.entries;
}

std::expected<std::optional<traces::TraceLap>, ApplicationError> planned_reference_lap(
    const SelectionPlan& plan, const kui::App& app) {
    // An empty optional is a success here and means that the plan clears the reference; the
    // failures below use the error side.
    if (!plan.after.reference)
        return std::nullopt;
    const PlannedLap* target = nullptr;
    for (const PlannedLap& lap : plan.after.entries)
        if (lap.id == *plan.after.reference)
            target = &lap;
    if (target == nullptr)
        return std::unexpected(conflict("The target lap is no longer selected."));
    const auto* hooks = app.try_global<WorkspaceHooks>();
    const auto outings = hooks && hooks->loaded_outings ? hooks->loaded_outings(app)
                                                        : std::vector<kui::Entity<LoadedOuting>>{};
    // The plan holds only the lap's identity, so the lap is looked up again among the outings
    // loaded now and may be gone.
    const auto lap =
        find_lap_by_identity(app, outings, target->source, target->id, target->optimal);
    if (!lap)
        return std::unexpected(conflict("The target lap is no longer eligible as a reference."));
    if (auto ready = prepare_context_lap(*lap, app); !ready)
        return std::unexpected(std::move(ready.error()));
    return traces::TraceLap{.kind = traces::TraceLapKind::Recorded, .identity = lap->id()};
}

TraceReloadChange reference_change(std::shared_ptr<const SelectionPlan> plan,
                                   std::optional<traces::TraceLap> reference) {
    return {
        .builder = traces::reference_job_builder(reference),
        .check = [plan](kui::Window&, kui::App& app) -> std::expected<void, ApplicationError> {
            // Compared first, so a selection that moved since the plan was made reports a
            // conflict. Running playback and a blocked context pass with time, so those two ask
            // for a retry after 250 ms instead.
            const std::uint64_t now = selection_revision(app);
            if (now != plan->revision)
                return std::unexpected(ApplicationError::revision_conflict(plan->revision, now));
            if (playback_running(app))
                return std::unexpected(ApplicationError::retry_later(
                    ErrorCode::busy, reference_playback_message, busy_retry_ms));
            // Laps are held to the same limit as trace jobs in collect_next; a count equal to the
            // limit still passes.
            if (plan->after.entries.size() > context_change_channel_limit)
                return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded,
                                                              reference_change_limit_message));
            if (assistant_context_blocked(app))
                return std::unexpected(ApplicationError::retry_later(
                    ErrorCode::busy, reference_blocked_message, busy_retry_ms));
            return {};
        },
        .write = commit_selection_plan,
        .limit_message = reference_change_limit_message,
        .channel_changed_message = reference_channel_changed_message};
}

}  // namespace

ApplicationError unit_change_limit_error() {
    return ApplicationError::make(ErrorCode::limit_exceeded, unit_change_limit_message);
}

TraceReloadJob::TraceReloadJob(std::vector<traces::ChannelOwnerHandle> owners,
                               TraceReloadChange change)
    : batch_(std::move(owners)), change_(std::move(change)) {}

// Handles one trace position per call and returns true only once no owner is left. An only owner
// with two traces that the change leaves alone takes four calls: trace 0, trace 1, then trace 2
// answers NoSuchTrace and moves the cursor to the next owner, and the fourth call returns true.
std::expected<bool, ApplicationError> TraceReloadJob::collect_next(kui::App& app) {
    if (batch_.owner_cursor >= batch_.owners().size())
        return true;
    auto collected =
        batch_.collect_job(batch_.owner_cursor, batch_.trace_cursor, change_.builder, app);
    if (collected.outcome == traces::CollectOutcome::NoSuchTrace) {
        ++batch_.owner_cursor;
        batch_.trace_cursor = 0;
        return false;
    }
    if (!collected.job) {
        ++batch_.trace_cursor;  // a trace the change leaves alone
        return false;
    }
    // Tested before the push, so the batch holds at most context_change_channel_limit jobs and one
    // more fails the whole change. Traces without a job do not count.
    if (batch_.jobs().size() >= context_change_channel_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, change_.limit_message));
    batch_.current = std::move(collected.job);
    batch_.push_current();
    return false;
}

UiPreparation::Advance TraceReloadJob::advance(kui::Window& window, kui::App& app) {
    // Runs on each step, also after collection has finished, so a change that no longer holds ends
    // the job early.
    if (auto checked = change_.check(window, app); !checked)
        return {.final = UiCommitStep::failed(std::move(checked.error()))};
    if (collected_)
        return {.ready = true};
    auto done = collect_next(app);
    if (!done)
        return {.final = UiCommitStep::failed(std::move(done.error()))};
    // Ready is reported in the same call that finds the owners used up; later calls only repeat
    // the check.
    collected_ = *done;
    return {.ready = collected_};
}

UiCommitStep TraceReloadJob::commit(const application::UiCommitRequest& request,
                                    kui::Window& window, kui::App& app) {
    // The app can change between the last advance and this call. This check and the validation
    // below both come before batch_.commit, so a refusal by either leaves the batch uncommitted
    // and committed_ unset.
    if (auto checked = change_.check(window, app); !checked)
        return UiCommitStep::failed(std::move(checked.error()));
    if (!batch_.validate(app))
        return UiCommitStep::failed(conflict(change_.channel_changed_message));
    batch_.commit(/*laps_changed=*/false, app);
    committed_ = true;
    return change_.write(request, window, app);
}

PreparationJob start_unit_change(const application::Payload& prepared, kui::App& app) {
    auto preparation = prepared.as<UnitChangePreparation>();
    if (!preparation)
        return std::unexpected(conflict(missing_unit_preparation_message));
    auto live = owners(app);
    if (!live)
        return std::unexpected(std::move(live.error()));
    return std::make_unique<TraceReloadJob>(std::move(*live), unit_change(std::move(preparation)));
}

PreparationJob start_reference_change(const application::Payload& prepared, kui::App& app) {
    auto plan = prepared.as<SelectionPlan>();
    // A plan that changes the selected laps is turned away here, because the job's trace builder
    // knows only the new reference.
    if (!plan || !is_reference_plan(*plan))
        return std::unexpected(conflict(missing_reference_preparation_message));
    auto reference = planned_reference_lap(*plan, app);
    if (!reference)
        return std::unexpected(std::move(reference.error()));
    auto live = owners(app);
    if (!live)
        return std::unexpected(std::move(live.error()));
    // The inner optional may be empty, in which case the trace builder is given no reference lap.
    return std::make_unique<TraceReloadJob>(std::move(*live),
                                            reference_change(std::move(plan), *reference));
}

}  // namespace kelvanor::desk
