#include "kelvanor-desk-model/state/context_change_jobs.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/background_task.hpp"
#include "kelvanor-desk-model/state/comparison_axis_command.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/lap_selection_feature.hpp"
#include "kelvanor-desk-model/state/selection_catalog_check.hpp"
#include "kelvanor-desk-model/state/selection_lap_resolution.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;

constexpr std::uint64_t busy_retry_ms = 250;

ApplicationError conflict(const char* message) {
    return ApplicationError::make(ErrorCode::conflict, message);
}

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

// The same set-up for every owner's traces.
std::function<std::optional<traces::ReplacementSetup>(traces::ChannelOwner&, kui::App&)>
every_owner(traces::ReplacementSetup setup) {
    return [setup = std::move(setup)](traces::ChannelOwner&, kui::App&) { return setup; };
}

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
        .unchanged = [preparation] { return preparation->before == preparation->after; },
        .revision = settings_revision,
        .limit_message = unit_change_limit_message,
        .kind = PreparationKind::unit,
        .context_changed_message = unit_context_changed_message,
        .guard = check_unit_change_guard,
        .replacement_setup = every_owner(traces::unit_replacement_setup(preparation->after))};
}

// A reference change is a plan that keeps the selected laps; its undo may leave no reference.
bool is_reference_plan(const SelectionPlan& plan) {
    return plan.before.entries == plan.after.entries;
}

std::vector<kui::Entity<LoadedOuting>> live_outings(kui::App& app) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    return hooks && hooks->loaded_outings ? hooks->loaded_outings(app)
                                          : std::vector<kui::Entity<LoadedOuting>>{};
}

// The handle of a lap a rebuilt trace draws: one the change brings in, a selected lap or the
// reference, else a lap of a loaded outing; none once no open outing holds it.
std::optional<LapHandle> drawn_lap_handle(std::uint64_t identity,
                                          const std::vector<LapHandle>& planned, kui::App& app) {
    for (const LapHandle& lap : planned)
        if (lap.id() == identity)
            return lap;
    if (const auto* selection = app.try_global<SelectedLapsEntity>()) {
        const SelectedLaps& selected = selection->entity.read(app);
        if (const SelectedLapEntry* entry = selected.find(identity))
            return entry->lap;
        if (selected.reference && selected.reference->id() == identity)
            return selected.reference;
    }
    for (const kui::Entity<LoadedOuting>& outing : live_outings(app))
        for (const kui::Entity<RevisionedLap>& lap : outing.read(app).laps)
            if (lap.id() == identity)
                return LapHandle::of_lap(lap, outing);
    return std::nullopt;
}

// The lap a planned entry names, ready to be read by the rebuilt traces. When it no longer
// resolves: `missing` when given, else what moved; when given, `unusable` refuses a lap that can
// no longer be the reference before anything is computed from it.
std::expected<traces::TraceLap, ApplicationError> planned_lap(
    const PlannedLap& planned, const std::vector<kui::Entity<LoadedOuting>>& outings,
    const char* missing, const char* unusable, ProvenanceCheck provenance, kui::App& app) {
    auto lap = resolve_selection_lap(app, outings, planned.source, planned.id, planned.optimal,
                                     provenance);
    if (!lap)
        return std::unexpected(missing ? conflict(missing) : std::move(lap.error()));
    if (unusable && !is_usable(app, *lap))
        return std::unexpected(conflict(unusable));
    if (auto ready = prepare_context_lap(*lap, app); !ready)
        return std::unexpected(std::move(ready.error()));
    return traces::TraceLap{.kind = traces::TraceLapKind::Recorded, .identity = lap->id()};
}

std::expected<std::optional<traces::TraceLap>, ApplicationError> planned_reference_lap(
    const PlannedSelection& selection, const char* missing, const char* unusable,
    ProvenanceCheck provenance, kui::App& app) {
    if (!selection.reference)
        return std::nullopt;
    const PlannedLap* target = nullptr;
    for (const PlannedLap& lap : selection.entries)
        if (lap.id == *selection.reference)
            target = &lap;
    if (target == nullptr)
        return std::unexpected(conflict("The target lap is no longer selected."));
    return planned_lap(*target, live_outings(app), missing, unusable, provenance, app);
}

std::expected<void, ApplicationError> check_selection_revision(const SelectionPlan& plan,
                                                               const kui::App& app) {
    const std::uint64_t now = selection_revision(app);
    if (now != plan.revision)
        return std::unexpected(ApplicationError::revision_conflict(plan.revision, now));
    return {};
}

// A change planned against the published workspace finds it as it was; without a page list
// (a program without pages) there is nothing to compare.
bool workspace_moved(const std::optional<std::uint64_t>& planned, kui::Window& window,
                     kui::App& app) {
    if (!planned)
        return false;
    const auto now = layout_revision_now(window, app);
    return now && *now != *planned;
}

// What holds a reference change back for now, or bounds it: told only once the selection, the
// workspace and the context are known to be the prepared ones.
std::expected<void, ApplicationError> check_reference_guard(const SelectionPlan& plan,
                                                            const kui::App& app) {
    if (playback_running(app))
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, reference_playback_message, busy_retry_ms));
    if (plan.after.entries.size() > context_change_channel_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, reference_change_limit_message));
    if (assistant_context_blocked(app))
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, reference_blocked_message, busy_retry_ms));
    return {};
}

TraceReloadChange reference_change(std::shared_ptr<const SelectionPlan> plan,
                                   std::optional<traces::TraceLap> reference) {
    return {.builder = traces::reference_job_builder(reference),
            .check = [plan](kui::Window& window,
                            kui::App& app) -> std::expected<void, ApplicationError> {
                if (auto same = check_selection_revision(*plan, app); !same)
                    return same;
                if (workspace_moved(plan->workspace_revision, window, app))
                    return std::unexpected(conflict(reference_workspace_changed_message));
                return {};
            },
            .write = commit_selection_plan,
            .unchanged = [plan] { return plan->before.reference == plan->after.reference; },
            .revision = selection_revision,
            .limit_message = reference_change_limit_message,
            .kind = PreparationKind::reference,
            .commit_channel_changed_message = reference_commit_channel_changed_message,
            .context_changed_message = reference_context_changed_message,
            .guard = [plan](const kui::App& app) { return check_reference_guard(*plan, app); },
            .replacement_setup = every_owner(traces::reference_replacement_setup(reference))};
}

TraceReloadChange axis_change(std::shared_ptr<const AxisPreparation> preparation) {
    const auto axis = lap_axis_of(preparation->after.axis);
    // Traces are collected without replacements, each built when its turn to be prepared comes.
    return {.builder = traces::axis_job_builder(),
            .check = [preparation](kui::Window& window,
                                   kui::App& app) -> std::expected<void, ApplicationError> {
                if (auto valid = validate_axis_change(*preparation, app); !valid)
                    return valid;
                if (workspace_moved(preparation->workspace_revision, window, app))
                    return std::unexpected(conflict(axis_workspace_changed_message));
                return {};
            },
            .write =
                [preparation](const application::UiCommitRequest&, kui::Window&, kui::App& app) {
                    auto changed = commit_axis_change(*preparation, app);
                    if (!changed)
                        return UiCommitStep::failed(std::move(changed.error()));
                    return UiCommitStep::committed(*changed, selection_revision);
                },
            // Coordinates compare their doubles as numbers (NaN differs from itself) and an absent
            // range equals only an absent range.
            .unchanged = [preparation] { return preparation->before == preparation->after; },
            .revision = selection_revision,
            .limit_message = axis_limit_message,
            .kind = PreparationKind::axis,
            .commit_channel_changed_message = axis_commit_channel_changed_message,
            .context_changed_message = axis_preparation_context_changed_message,
            .guard = check_axis_change_guard,
            .replacement_setup = every_owner(traces::axis_replacement_setup(axis))};
}

// A lap a selection change was staged with: the lap, its outing, the revision of its data and
// that of the loaded outings' catalog.
struct StagedLap {
    LapHandle lap;
    std::uint64_t revision = 0;
    std::uint64_t catalog_revision = 0;
};

// None when the lap's data is gone.
std::optional<std::uint64_t> lap_data_revision(const LapHandle& lap, const kui::App& app) {
    if (lap.kind == SelectedLapKind::recorded_or_live_lap) {
        const auto recorded = lap.recorded.upgrade();
        return recorded ? std::optional(recorded->read(app).revision) : std::nullopt;
    }
    const auto optimal = lap.optimal.upgrade();
    return optimal ? std::optional(optimal->read(app).version) : std::nullopt;
}

// The lap, its outing or its data changed since the change was staged, or an outing was opened
// or closed meanwhile: the staged caches no longer draw what would be selected.
bool staged_lap_moved(const StagedLap& staged, const kui::App& app) {
    const bool gone = staged.lap.kind == SelectedLapKind::recorded_or_live_lap
                          ? staged.lap.recorded.is_released()
                          : staged.lap.optimal.is_released();
    return gone || (staged.lap.outing && staged.lap.outing->is_released()) ||
           selection_catalog_revision(app) != staged.catalog_revision ||
           lap_data_revision(staged.lap, app) != staged.revision;
}

// The laps a trace following the selection draws once it is in: the reference first when it is
// selected, then the other selected laps in order.
std::vector<traces::TraceLap> selected_order(const std::optional<traces::TraceLap>& reference,
                                             const std::vector<traces::TraceLap>& selected) {
    std::vector<traces::TraceLap> laps;
    laps.reserve(selected.size());
    const bool listed =
        reference && std::find(selected.begin(), selected.end(), *reference) != selected.end();
    if (listed)
        laps.push_back(*reference);
    for (const traces::TraceLap& lap : selected)
        if (!listed || !(lap == *reference))
            laps.push_back(lap);
    return laps;
}

std::vector<LapHandle> planned_handles(const std::vector<StagedLap>& staged) {
    std::vector<LapHandle> handles;
    for (const StagedLap& lap : staged)
        handles.push_back(lap.lap);
    return handles;
}

// What a selection change checks before each of its steps and before its commit: the selection,
// the workspace and the analysis context (track, comparison axis, units) as planned, every lap
// staged so far as it was staged, the source catalog settled, and the program in a state an
// assistant may change the selection in. A moved context is told before a wait, which cannot
// mend it.
std::expected<void, ApplicationError> check_selection_staging(const SelectionPlan& plan,
                                                              const ContextFingerprint& context,
                                                              const std::vector<StagedLap>& staged,
                                                              kui::Window& window, kui::App& app) {
    if (auto same = check_selection_revision(plan, app); !same)
        return same;
    if (workspace_moved(plan.workspace_revision, window, app) ||
        ContextFingerprint::changed(context, app))
        return std::unexpected(conflict(selection_context_changed_message));
    if (playback_running(app) || assistant_context_blocked(app))
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, selection_blocked_message, busy_retry_ms));
    if (!staged.empty())
        if (auto ready = selection_catalog_ready(app); !ready)
            return ready;
    for (const StagedLap& lap : staged)
        if (staged_lap_moved(lap, app))
            return std::unexpected(conflict(selection_lap_changed_message));
    return {};
}

TraceReloadChange selection_change(std::shared_ptr<const SelectionPlan> plan,
                                   const ContextFingerprint& context,
                                   std::optional<traces::TraceLap> reference,
                                   std::shared_ptr<const std::vector<traces::TraceLap>> laps,
                                   std::shared_ptr<const std::vector<StagedLap>> staged) {
    const bool reference_changed = plan->before.reference != plan->after.reference;
    return {
        .builder = {},
        .check = [=](kui::Window& window, kui::App& app) -> std::expected<void, ApplicationError> {
            return check_selection_staging(*plan, context, *staged, window, app);
        },
        .write = commit_selection_plan,
        .unchanged = [plan] { return plan->before == plan->after; },
        .revision = selection_revision,
        .limit_message = selection_limit_message,
        .kind = PreparationKind::selection,
        .commit_channel_changed_message = selection_commit_channel_changed_message,
        .owner_builder = [=](traces::ChannelOwner& owner,
                             kui::App& app) -> std::optional<traces::JobBuilder> {
            const auto follows = owner.follows_selection(app);
            if (!follows)
                return std::nullopt;
            return traces::selection_job_builder(reference, reference_changed, laps, *follows);
        },
        .replacement_setup = [=](traces::ChannelOwner& owner,
                                 kui::App& app) -> std::optional<traces::ReplacementSetup> {
            const auto follows = owner.follows_selection(app);
            if (!follows)
                return std::nullopt;
            return traces::selection_replacement_setup(reference, laps, *follows);
        },
        .planned_laps = planned_handles(*staged),
        .laps_after =
            [reference, laps](const traces::ChannelTrace& replacement) {
                return replacement.fixed_laps() ? replacement.drawn_laps()
                                                : selected_order(reference, *laps);
            },
        .planned_selection = [plan](const kui::App& app)
            -> std::expected<std::vector<SelectedLapEntry>, ApplicationError> {
            auto planned = planned_selection(*plan, "The requested reference is not eligible.", app,
                                             ProvenanceCheck::confirmed_elsewhere);
            if (!planned)
                return std::unexpected(std::move(planned.error()));
            return std::move(planned->entries);
        }};
}

// A staged choice, with the confirmation of an optimal lap's provenance while it runs.
struct StagedChoice {
    StagedLap staged;
    std::optional<BackgroundTask<bool>> confirmation{};
};

// Whether the optimal lap is still made of the laps the choice was published for: what its
// identity is worked out from is read now, the digests are taken on the background pool.
BackgroundTask<bool> confirm_provenance(const LapHandle& lap, const application::Uuid& id,
                                        kui::App& app) {
    return BackgroundTask<bool>::spawn(
        app.background(), [input = lap_identity_input(app, lap), id](application::JobToken) {
            return [input, id] { return lap_identity_matches(input, id); };
        });
}

// One choice of a selection change staged: the source catalog bounded and settled, the lap
// found again by its published identity and ready to be computed from, and its data's revision
// noted for the checks that follow. An optimal lap's provenance is confirmed in the background.
std::expected<StagedChoice, ApplicationError> stage_lap_choice(const PlannedLap& choice,
                                                               kui::App& app) {
    if (auto ready = selection_catalog_ready(app); !ready)
        return std::unexpected(std::move(ready.error()));
    auto lap = resolve_selection_lap(app, live_outings(app), choice.source, choice.id,
                                     choice.optimal, ProvenanceCheck::confirmed_elsewhere);
    if (!lap)
        return std::unexpected(std::move(lap.error()));
    if (auto prepared = prepare_context_lap(*lap, app); !prepared)
        return std::unexpected(std::move(prepared.error()));
    const auto revision = lap_data_revision(*lap, app);
    if (!revision)
        return std::unexpected(conflict("The lap revision is unavailable."));
    StagedChoice staged{.staged = StagedLap{.lap = *lap,
                                            .revision = *revision,
                                            .catalog_revision = selection_catalog_revision(app)}};
    if (choice.optimal)
        staged.confirmation = confirm_provenance(*lap, choice.id, app);
    return staged;
}

// A selection change stages its laps a choice per step, those of the selection as it stands
// first, then those asked for; its traces are then rebuilt on the staged laps by the trace job it
// hands on to. A change to the selection as it stands stages nothing. The analysis context is
// the one the job is built in, before its first lap is staged.
class SelectionStagingJob final : public UiPreparation {
  public:
    SelectionStagingJob(std::shared_ptr<const SelectionPlan> plan, const kui::App& app)
        : plan_(std::move(plan)), context_(ContextFingerprint::capture(app)) {}

    bool waiting() const override {
        if (job_)
            return job_->waiting();
        return std::any_of(confirmations_.begin(), confirmations_.end(),
                           [](const BackgroundTask<bool>& task) { return !task.completed(); });
    }
    void on_replied() override {
        if (job_)
            job_->on_replied();
    }
    void cancel() override {
        confirmations_.clear();
        if (job_)
            job_->cancel();
    }
    std::optional<StepProgress> step_progress() const override {
        if (job_)
            return job_->step_progress();
        return StepProgress{
            .phase = application::UiStepPhase::validation,
            .counter = static_cast<std::uint16_t>(std::min<std::size_t>(staged_.size(), 0xffff))};
    }
    bool has_steps() const override { return job_ && job_->has_steps(); }
    void run_step(kui::App& app) override {
        if (job_)
            job_->run_step(app);
    }
    Advance advance(kui::Window& window, kui::App& app) override {
        if (job_)
            return job_->advance(window, app);
        if (auto checked = check_selection_staging(*plan_, context_, staged_, window, app);
            !checked)
            return {.final = UiCommitStep::failed(std::move(checked.error()))};
        if (auto confirming = take_confirmations())
            return *confirming;
        if (plan_->before == plan_->after) {
            if (auto started = start_traces(app); !started)
                return {.final = UiCommitStep::failed(std::move(started.error()))};
            return job_->advance(window, app);
        }
        const std::size_t before = plan_->before.entries.size();
        const std::size_t total = before + plan_->after.entries.size();
        if (staged_.size() < total) {
            const std::size_t next = staged_.size();
            const PlannedLap& choice =
                next < before ? plan_->before.entries[next] : plan_->after.entries[next - before];
            auto staged = stage_lap_choice(choice, app);
            if (!staged)
                return {.final = UiCommitStep::failed(std::move(staged.error()))};
            if (next >= before)
                after_laps_.push_back(
                    {.kind = traces::TraceLapKind::Recorded, .identity = staged->staged.lap.id()});
            staged_.push_back(std::move(staged->staged));
            if (staged->confirmation)
                confirmations_.push_back(std::move(*staged->confirmation));
            return {};
        }
        if (auto started = start_traces(app); !started)
            return {.final = UiCommitStep::failed(std::move(started.error()))};
        return {};
    }
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override {
        if (!job_)
            return UiCommitStep::failed(conflict(missing_selection_preparation_message));
        return job_->commit(request, window, app);
    }

  private:
    // The staged optimal laps' confirmations, in turn: a confirmed one is let go, a running one
    // is waited for, and one that tells of other laps, or ended without telling, refuses the
    // change. Nothing while none is left.
    std::optional<Advance> take_confirmations() {
        while (!confirmations_.empty()) {
            auto confirmed = confirmations_.front().try_take();
            if (!confirmed && confirmed.error() == BackgroundPoll::empty)
                return Advance{};
            if (!confirmed || !*confirmed)
                return Advance{
                    .final = UiCommitStep::failed(conflict(optimal_provenance_changed_message))};
            confirmations_.erase(confirmations_.begin());
        }
        return std::nullopt;
    }

    std::expected<void, ApplicationError> start_traces(kui::App& app) {
        auto reference = planned_reference_lap(plan_->after, nullptr, nullptr,
                                               ProvenanceCheck::confirmed_elsewhere, app);
        if (!reference)
            return std::unexpected(std::move(reference.error()));
        job_ = std::make_unique<TraceReloadJob>(selection_change(
            plan_, context_, *reference,
            std::make_shared<const std::vector<traces::TraceLap>>(std::move(after_laps_)),
            std::make_shared<const std::vector<StagedLap>>(std::move(staged_))));
        return {};
    }

    std::shared_ptr<const SelectionPlan> plan_;
    ContextFingerprint context_;
    // The laps staged so far: the current selection's, then those asked for.
    std::vector<StagedLap> staged_;
    // The laps asked for, as the rebuilt traces draw them.
    std::vector<traces::TraceLap> after_laps_;
    // The provenance confirmations of the optimal laps staged, still to be taken.
    std::vector<BackgroundTask<bool>> confirmations_;
    std::unique_ptr<TraceReloadJob> job_;
};

}  // namespace

TraceReloadJob::TraceReloadJob(TraceReloadChange change) : change_(std::move(change)) {}

// The lap caches a job prepares: its replacement's drawn laps, or those of the live trace when
// the job is built without a replacement (the rebuilt trace keeps its laps).
std::size_t TraceReloadJob::lap_caches_of(const traces::ReloadJob& job, kui::App& app) const {
    if (job.replacement)
        return laps_after(*job.replacement).size();
    std::size_t laps = 0;
    (void)batch_.owners()[job.owner_index]->visit_trace(
        job.trace_index,
        [&](traces::ChannelTrace& trace, kui::App&) { laps = trace.drawn_laps().size(); }, app);
    return laps;
}

std::vector<traces::TraceLap> TraceReloadJob::laps_after(
    const traces::ChannelTrace& replacement) const {
    return change_.laps_after ? change_.laps_after(replacement) : replacement.drawn_laps();
}

std::expected<bool, ApplicationError> TraceReloadJob::collect_next(kui::App& app) {
    if (batch_.owner_cursor >= batch_.owners().size())
        return true;
    auto builder = builder_of(batch_.owner_cursor, app);
    if (!builder)
        return std::unexpected(std::move(builder.error()));
    auto collected = batch_.collect_job(batch_.owner_cursor, batch_.trace_cursor, *builder, app);
    if (collected.outcome == traces::CollectOutcome::NoSuchTrace) {
        ++batch_.owner_cursor;
        batch_.trace_cursor = 0;
        return false;
    }
    if (!collected.job) {
        ++batch_.trace_cursor;  // a trace the change leaves alone
        return false;
    }
    prepared_lap_caches_ += lap_caches_of(*collected.job, app);
    if (batch_.jobs().size() >= context_change_channel_limit ||
        prepared_lap_caches_ > context_change_lap_cache_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, change_.limit_message));
    batch_.current = std::move(collected.job);
    if (batch_.current->replacement)
        start_warming();
    else if (!batch_.current->snapshot)
        batch_.push_current();  // suspended: refused as not ready by check_collected
    return false;
}

void TraceReloadJob::start_warming() {
    // The new context's laps are computed while the old traces are still shown, so that the
    // commit swaps in finished series and no trace shows the old context beside the new.
    traces::ChannelTrace& replacement = *batch_.current->replacement;
    replacement.stage(replacement.page_gate());
    replacement.compute_ahead();
    warmed_laps_ = laps_after(replacement);
}

// A trace collected without its replacement gets one built from its snapshot; one that still
// cannot be rebuilt is not ready for the change.
std::expected<void, ApplicationError> TraceReloadJob::rebuild_not_ready(kui::App& app) {
    std::optional<traces::ReplacementSetup> setup;
    if (change_.replacement_setup)
        setup = change_.replacement_setup(*batch_.owners()[batch_.current->owner_index], app);
    if (setup)
        batch_.rebuild_replacement(*setup, app);
    if (!batch_.current->replacement)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, channel_not_ready_message(change_.kind)));
    start_warming();
    return {};
}

// The lap must still be open and its data complete before a cache of the new context is
// computed from it (prepare_context_lap).
std::expected<void, ApplicationError> TraceReloadJob::check_drawn_lap(const traces::TraceLap& lap,
                                                                      kui::App& app) const {
    const std::optional<LapHandle> handle =
        drawn_lap_handle(lap.identity, change_.planned_laps, app);
    if (!handle)
        return std::unexpected(conflict(lap_no_longer_available_message));
    return prepare_context_lap(*handle, app);
}

// One lap of the current job's replacement, while its owner is open and its trace stays as it
// was collected; the job joins the others once every lap it will draw is in.
std::expected<void, ApplicationError> TraceReloadJob::warm_current(kui::App& app) {
    if (auto builder = builder_of(batch_.current->owner_index, app); !builder)
        return std::unexpected(std::move(builder.error()));
    if (!batch_.is_current_unchanged(app))
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, channel_changed_message(change_.kind)));
    if (!batch_.current->replacement)
        return rebuild_not_ready(app);
    if (batch_.lap_cursor >= warmed_laps_.size()) {
        batch_.push_current();
        return {};
    }
    const traces::TraceLap& lap = warmed_laps_[batch_.lap_cursor];
    if (auto ready = check_drawn_lap(lap, app); !ready)
        return ready;
    if (batch_.current->replacement->advance_staged_refresh(lap))
        ++batch_.lap_cursor;
    return {};
}

// An owner's builder is asked for before each of its traces, so that an owner closed while
// the scan is on it refuses the change.
std::expected<traces::JobBuilder, ApplicationError> TraceReloadJob::builder_of(std::size_t owner,
                                                                               kui::App& app) {
    if (!change_.owner_builder)
        return change_.builder;
    auto builder = change_.owner_builder(*batch_.owners()[owner], app);
    if (!builder)
        return std::unexpected(channel_owner_closed());
    return std::move(*builder);
}

// The change's own checks, then whether the context moved since the first step, then what holds
// the change back for now.
std::expected<void, ApplicationError> TraceReloadJob::check(kui::Window& window, kui::App& app) {
    if (auto checked = change_.check(window, app); !checked)
        return checked;
    if (change_.context_changed_message != nullptr) {
        if (ContextFingerprint::changed(fingerprint_, app))
            return std::unexpected(conflict(change_.context_changed_message));
        if (fingerprint_.unit_system == ContextFingerprint{}.unit_system)
            fingerprint_ = ContextFingerprint::capture(app);
    }
    return change_.guard ? change_.guard(app) : std::expected<void, ApplicationError>{};
}

// A trace that was suspended when it was collected has nothing to prepare from. One prepared
// earlier and edited since is not looked for here: the commit refuses it.
std::expected<void, ApplicationError> TraceReloadJob::check_collected() const {
    for (const traces::ReloadJob& job : batch_.jobs())
        if (!job.snapshot)
            return std::unexpected(ApplicationError::make(ErrorCode::conflict,
                                                          channel_not_ready_message(change_.kind)));
    return {};
}

std::optional<UiPreparation::StepProgress> TraceReloadJob::step_progress() const {
    using Phase = application::UiStepPhase;
    const auto lap_count =
        static_cast<std::uint16_t>(std::min<std::size_t>(batch_.lap_cursor, 0xffff));
    switch (change_.kind) {
        case PreparationKind::unit:
        case PreparationKind::reference:
            return StepProgress{.phase = Phase::validation, .counter = 0};
        case PreparationKind::selection:
            return StepProgress{.phase = parts_ ? Phase::channel_lap : Phase::validation,
                                .counter = lap_count};
        case PreparationKind::axis:
            break;
    }
    if (fingerprint_.unit_system == ContextFingerprint{}.unit_system)
        return StepProgress{.phase = Phase::validation, .counter = 0};
    const auto scanned =
        static_cast<std::uint16_t>(std::min<std::size_t>(batch_.owner_cursor, 255) * 256 +
                                   std::min<std::size_t>(batch_.trace_cursor, 255));
    if (!batch_.current)
        return StepProgress{.phase = Phase::channel_capture, .counter = scanned};
    if (!batch_.current->replacement)
        return StepProgress{.phase = Phase::channel_context, .counter = scanned};
    return StepProgress{.phase = Phase::channel_lap, .counter = scanned};
}

UiPreparation::Advance TraceReloadJob::advance(kui::Window& window, kui::App& app) {
    if (auto checked = check(window, app); !checked)
        return {.final = UiCommitStep::failed(std::move(checked.error()))};
    if (change_.unchanged())
        return {.ready = true};
    // The owners are those of the context the first step found; a change to the current value
    // takes none.
    if (!owners_taken_) {
        auto live = traces::collect_channel_owners(app);
        if (!live)
            return {.final = UiCommitStep::failed(std::move(live.error()))};
        batch_ = traces::ReloadBatch(std::move(*live));
        owners_taken_ = true;
    }
    if (batch_.current) {
        if (auto warmed = warm_current(app); !warmed)
            return {.final = UiCommitStep::failed(std::move(warmed.error()))};
        return {};
    }
    if (!collected_) {
        auto done = collect_next(app);
        if (!done)
            return {.final = UiCommitStep::failed(std::move(done.error()))};
        if (auto collected = check_collected(); !collected)
            return {.final = UiCommitStep::failed(std::move(collected.error()))};
        collected_ = *done;
        // Without other parts the change is ready once its traces are collected.
        return {.ready = collected_ && !change_.planned_selection};
    }
    if (auto collected = check_collected(); !collected)
        return {.final = UiCommitStep::failed(std::move(collected.error()))};
    if (!parts_gathered_) {
        auto done = gather_parts(app);
        if (!done)
            return {.final = UiCommitStep::failed(std::move(done.error()))};
        parts_gathered_ = *done;
    }
    return {.ready = parts_gathered_};
}

std::expected<bool, ApplicationError> TraceReloadJob::gather_parts(kui::App& app) {
    if (!change_.planned_selection)
        return true;
    if (!parts_) {
        auto planned = change_.planned_selection(app);
        if (!planned)
            return std::unexpected(std::move(planned.error()));
        auto parts = StagedSelectionParts::prepare(std::move(*planned), app);
        if (!parts)
            return std::unexpected(std::move(parts.error()));
        parts_.emplace(std::move(*parts));
        return false;
    }
    return parts_->step(app);
}

bool TraceReloadJob::waiting() const {
    return change_.kind == PreparationKind::selection && !committed_ && batch_.current &&
           batch_.current->replacement && batch_.current->replacement->pending_cache_running();
}

void TraceReloadJob::run_step(kui::App& app) {
    if (parts_ && !parts_->empty()) {
        (void)parts_->take_apart_step();
        return;
    }
    batch_.release_step(app);
}

UiCommitStep TraceReloadJob::commit(const application::UiCommitRequest& request,
                                    kui::Window& window, kui::App& app) {
    if (auto checked = check(window, app); !checked)
        return UiCommitStep::failed(std::move(checked.error()));
    if (change_.unchanged())
        return UiCommitStep::committed(false, change_.revision);
    if (!batch_.validate(app))
        return UiCommitStep::failed(conflict(change_.commit_channel_changed_message));
    if (parts_)
        if (auto valid = parts_->validate(app); !valid)
            return UiCommitStep::failed(std::move(valid.error()));
    batch_.commit(/*laps_changed=*/change_.kind == PreparationKind::selection, app);
    committed_ = true;
    if (parts_)
        parts_->finish(app);  // validated last among the checks
    return change_.write(request, window, app);
}

PreparationJob start_unit_change(const application::Payload& prepared, kui::App&) {
    auto preparation = prepared.as<UnitChangePreparation>();
    if (!preparation)
        return std::unexpected(conflict(missing_unit_preparation_message));
    return std::make_unique<TraceReloadJob>(unit_change(std::move(preparation)));
}

PreparationJob start_reference_change(const application::Payload& prepared, kui::App& app) {
    auto plan = prepared.as<SelectionPlan>();
    if (!plan || !is_reference_plan(*plan))
        return std::unexpected(conflict(missing_reference_preparation_message));
    // A target that still resolves but can no longer be the reference (a lap whose data is being
    // written again, the global optimal lap while an outing is live) is not one to wait for.
    constexpr const char* ineligible = "The target lap is no longer eligible as a reference.";
    auto reference =
        planned_reference_lap(plan->after, ineligible, ineligible, ProvenanceCheck::now, app);
    if (!reference)
        return std::unexpected(std::move(reference.error()));
    return std::make_unique<TraceReloadJob>(reference_change(std::move(plan), *reference));
}

PreparationJob start_axis_change(const application::Payload& prepared, kui::App&) {
    auto preparation = prepared.as<AxisPreparation>();
    if (!preparation)
        return std::unexpected(conflict(missing_axis_preparation_message));
    return std::make_unique<TraceReloadJob>(axis_change(std::move(preparation)));
}

PreparationJob start_selection_change(const application::Payload& prepared, kui::App& app) {
    auto plan = prepared.as<SelectionPlan>();
    if (!plan)
        return std::unexpected(conflict(missing_selection_preparation_message));
    if (plan->after.entries.size() > context_change_channel_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, selection_limit_message));
    return std::make_unique<SelectionStagingJob>(std::move(plan), app);
}

}  // namespace kelvanor::desk
