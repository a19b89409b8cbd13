#include "kelvanor-desk/live_telemetry/follow.hpp"

#include <memory>
#include <utility>

#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/live_telemetry/application.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/follow_channels.hpp"
#include "kelvanor-desk/live_telemetry/live_archive.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_preparation_checks.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::ApplicationError;
using application::ErrorCode;

constexpr std::uint64_t retry_ms = 250;

ApplicationError conflict(const char* message) {
    return ApplicationError::make(ErrorCode::conflict, message);
}

ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, retry_ms);
}

// Offsets compare as numbers, colours exactly.
bool same_selection(const SelectedLaps& a, const SelectedLaps& b) {
    const auto id = [](const std::optional<LapHandle>& lap) {
        return lap ? std::optional(lap->id()) : std::nullopt;
    };
    if (id(a.reference) != id(b.reference) || id(a.fullscreen) != id(b.fullscreen) ||
        a.highlight != b.highlight || a.entries.size() != b.entries.size())
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const SelectedLapEntry& x = a.entries[i];
        const SelectedLapEntry& y = b.entries[i];
        if (x.lap.id() != y.lap.id() || x.color_index != y.color_index ||
            !(x.time_offset_seconds == y.time_offset_seconds) ||
            !(x.distance_offset_meters == y.distance_offset_meters))
            return false;
    }
    return true;
}

using FrozenContext = std::expected<std::vector<desk::PreparedLiveSource>, ApplicationError>;

// One planned live outing as the frozen context is asked for it, with the file it is read from.
struct AskedLiveSource {
    LiveSourceSelection selection;
    telemetry::FileHandle file;
};

// One planned live outing as the frozen context is asked for it: at the archived record its
// laps were shown at, its laps named as the analysis worker names them. Its confirmed prefix is
// read later, off the UI thread: the live receiver writes the file meanwhile.
std::expected<AskedLiveSource, ApplicationError> live_selection(const FollowLiveSourceInput& input,
                                                                const kui::App& app) {
    const auto outing = input.outing.upgrade();
    if (!outing)
        return std::unexpected(conflict("A prepared live outing closed."));
    const LoadedOuting& state = outing->read(app);
    const LiveOutingLink* link = state.live.get();
    const auto boundary = link ? link->controller.archived_boundary() : std::nullopt;
    if (link == nullptr || !link->source || !boundary || !state.telemetry)
        return std::unexpected(busy("Live lap publication is pending."));
    LiveSourceSelection selection{.confirmed_prefix = std::nullopt,
                                  .source = *link->source,
                                  .input_boundary = boundary->through,
                                  .native_revision = boundary->native_revision,
                                  .laps = {},
                                  .track = link->controller.track()};
    for (const FollowLiveLapInput& lap : input.laps) {
        const auto record = lap.lap.upgrade();
        const auto* data = record ? &record->read(app).lap : nullptr;
        selection.laps.push_back(
            data && *data && **data
                ? lap_identity_in_source(app, *link->source, state.telemetry, ***data)
                : std::nullopt);
    }
    return AskedLiveSource{.selection = std::move(selection), .file = state.telemetry};
}

// The confirmed prefix of each asked source, read where waiting for the live receiver's write
// lock blocks no window.
void read_confirmed_prefixes(std::vector<LiveSourceSelection>& asked,
                             const std::vector<telemetry::FileHandle>& files) {
    for (std::size_t i = 0; i < asked.size(); ++i)
        asked[i].confirmed_prefix = files[i]->storage().read()->input_boundary;
}

// The frozen context holds each asked source, in order, with the laps asked of it.
std::optional<ApplicationError> check_frozen(const std::vector<LiveSourceSelection>& asked,
                                             const std::vector<desk::PreparedLiveSource>& frozen) {
    if (frozen.size() != asked.size())
        return conflict("The frozen live source count changed.");
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const LiveSourceSelection& a = asked[i];
        const desk::PreparedLiveSource& f = frozen[i];
        bool same = f.confirmed_prefix == a.confirmed_prefix && f.source == a.source &&
                    f.input_boundary == a.input_boundary &&
                    f.native_revision == a.native_revision && f.laps.size() == a.laps.size();
        for (std::size_t lap = 0; same && lap < a.laps.size(); ++lap)
            same = a.laps[lap] == f.laps[lap].first;
        if (!same)
            return conflict("The frozen live context changed.");
    }
    return std::nullopt;
}

const SelectedLaps* selection_of(const kui::App& app) {
    const auto* global = app.try_global<SelectedLapsEntity>();
    return global ? &global->entity.read(app) : nullptr;
}

}  // namespace

// What the job hands back on the UI thread, and what its result is checked against. A result
// nobody took (the preparation was dropped first) holds laps and their telemetry: it is freed
// on the background executor, not where the last holder lets go.
// The frozen context as the worker answered, with the live outings as they were asked for once
// their confirmed prefixes were read.
struct FrozenAnswer {
    std::vector<LiveSourceSelection> asked;
    FrozenContext context;
};

// The worker's freezing of the planned live laps; dropping it cancels the job, and an answer
// never taken is freed on the background executor.
struct LiveFollowPreparation::LiveContextJob {
    BackgroundTask<FrozenAnswer> task;
};

LiveFollowPreparation::~LiveFollowPreparation() = default;

bool LiveFollowPreparation::waiting() const {
    return live_job_ && !live_job_->task.completed();
}

void LiveFollowPreparation::cancel() {
    live_job_.reset();
    if (channel_stage_)
        channel_stage_->batch().cancel_background_work();
}

bool LiveFollowPreparation::channel_stage_holds() const {
    return channel_stage_ && !channel_stage_->batch().released();
}

bool LiveFollowPreparation::has_steps() const {
    return channel_stage_holds() || (video_stage_ && !video_stage_->empty()) || channel_stage_ ||
           frozen_;
}

std::optional<UiPreparation::StepProgress> LiveFollowPreparation::step_progress() const {
    if (!channel_stage_ || channels_done_)
        return StepProgress{.phase = application::UiStepPhase::validation, .counter = 2};
    const traces::ChannelContextPreparation::Progress stands = channel_stage_->progress();
    return StepProgress{.phase = stands.phase, .counter = stands.counter};
}

std::uint16_t LiveFollowPreparation::retirement_location() const {
    if (channel_stage_holds())
        return 301;
    if (video_stage_ && !video_stage_->empty())
        return 302;
    return 303;
}

void LiveFollowPreparation::run_step(kui::App& app) {
    if (channel_stage_holds())
        return channel_stage_->batch().release_step(app);
    if (video_stage_ && !video_stage_->empty())
        return VideoMembership::abandon_step(*video_stage_);
    // Last, the frozen laps and their telemetry go in a task of their own, off the UI thread;
    // the traces' part, which shares them, is let go first so that the task frees them.
    channel_stage_.reset();
    if (frozen_)
        drop_in_background(std::move(*std::exchange(frozen_, std::nullopt)), app);
}

FollowPlanStep plan_follow_membership(const SelectedLaps& selection,
                                      const std::optional<FollowTarget>& previous,
                                      kui::EntityId target) {
    const bool absent = !selection.contains(target);
    const bool replaceable = previous && previous->owned && selection.contains(previous->lap) &&
                             !(selection.reference && selection.reference->id() == previous->lap) &&
                             previous->lap != target;
    if (!replaceable)
        return {.kind = absent ? FollowPlanKind::append : FollowPlanKind::none, .old = {}};
    return {.kind = absent ? FollowPlanKind::replace : FollowPlanKind::remove,
            .old = previous->lap};
}

std::vector<SelectedLapEntry> apply_follow_plan(const SelectedLaps& selection,
                                                const FollowPlanStep& plan, const LapHandle& target,
                                                std::size_t& highlight) {
    std::vector<SelectedLapEntry> entries = selection.entries;
    highlight = selection.highlight;
    switch (plan.kind) {
        case FollowPlanKind::none:
            break;
        case FollowPlanKind::append:
            entries.push_back(SelectedLapEntry{.lap = target,
                                               .color_index = next_free_lap_color(selection),
                                               .time_offset_seconds = 0,
                                               .distance_offset_meters = 0});
            break;
        case FollowPlanKind::replace:
            for (SelectedLapEntry& entry : entries)
                if (entry.lap.id() == *plan.old)
                    entry.lap = target;  // colour and offsets stay
            break;
        case FollowPlanKind::remove:
            std::erase_if(entries,
                          [&](const SelectedLapEntry& e) { return e.lap.id() == *plan.old; });
            highlight = std::min(highlight, entries.empty() ? 0 : entries.size() - 1);
            break;
    }
    return entries;
}

std::expected<kui::Entity<LoadedOuting>, ApplicationError> LiveFollowPreparation::validate(
    kui::Window& window, kui::App& app) const {
    auto target = check_follow_control(app, plan_);
    if (!target)
        return target;
    if (app.windows().size() != 1)
        return std::unexpected(
            busy("Staged live selection currently requires the main window only."));
    if (!snapshot_)
        return target;
    // A workspace closed since planning has no revision, and so differs too.
    const SelectedLaps* selection = selection_of(app);
    if (selection == nullptr || !same_selection(*selection, *snapshot_) ||
        ContextFingerprint::capture(app) != context_key_ ||
        layout_revision_now(window, app) != workspace_revision_)
        return std::unexpected(
            conflict("The workspace or selection changed during live preparation."));
    const LiveOutingLink* link = live_link(app, *target);
    if (link == nullptr)
        return std::unexpected(conflict("The live outing closed."));
    if (link->follow_target != previous_target_)
        return std::unexpected(
            conflict("The newest live lap changed. Retry against the current lap."));
    if (!prepared_source_)
        return std::unexpected(conflict("The live outing closed."));
    if (auto unchanged = check_live_source_unchanged(app, *target, *prepared_source_); !unchanged)
        return std::unexpected(std::move(unchanged.error()));
    if (auto unchanged = check_newest_live_lap_unchanged(app, *target, prepared_newest_);
        !unchanged)
        return std::unexpected(std::move(unchanged.error()));
    if (inputs_)
        if (auto unchanged = check_follow_inputs(*inputs_, app); !unchanged)
            return std::unexpected(std::move(unchanged.error()));
    return target;
}

std::optional<ApplicationError> LiveFollowPreparation::plan(
    kui::Window& window, kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    const auto workspace = layout_revision_now(window, app);
    if (!workspace)
        return conflict("The workspace closed.");
    workspace_revision_ = *workspace;
    context_key_ = ContextFingerprint::capture(app);
    const SelectedLaps* selection = selection_of(app);
    const LiveOutingLink* link = live_link(app, outing);
    if (selection == nullptr || link == nullptr)
        return conflict("The live outing closed.");
    previous_target_ = link->follow_target;
    prepared_source_ = prepare_live_source(app, outing);
    prepared_newest_ = prepare_newest_live_lap(app, outing);
    snapshot_ = *selection;
    planned_highlight_ = selection->highlight;
    std::vector<SelectedLapEntry> entries = selection->entries;
    if (const auto newest = newest_live_lap(app, outing)) {
        target_ = newest->id();
        const FollowPlanStep step = plan_follow_membership(*selection, previous_target_, *target_);
        target_not_selected_ = !selection->contains(*target_);
        selection_change_ = step.kind != FollowPlanKind::none;
        if (!selection->reference && newest->read(app).complete)
            return busy("Choose a reference in Kelvanor before resuming this completed live lap.");
        entries = apply_follow_plan(*selection, step, LapHandle::of_lap(*newest, outing),
                                    planned_highlight_);
    }
    if (entries.size() > follow_lap_limit)
        return busy("Live following would exceed 16 selected laps.");
    planned_entries_ = std::move(entries);
    return std::nullopt;
}

UiPreparation::Advance LiveFollowPreparation::advance(kui::Window& window, kui::App& app) {
    auto target = validate(window, app);
    if (!target)
        return {.final = UiCommitStep::failed(std::move(target.error())), .ready = false};
    if (!planned_) {
        planned_ = true;
        if (auto refused = plan(window, app, *target))
            return {.final = UiCommitStep::failed(std::move(*refused)), .ready = false};
        return {.final = std::nullopt, .ready = false};
    }
    // The laps the planned selection reads are gathered in a step of their own, before the
    // video panel's clips; the following steps check them again.
    if (selection_change_ && !inputs_) {
        auto gathered = gather_follow_inputs(*planned_entries_, app);
        if (!gathered)
            return {.final = UiCommitStep::failed(std::move(gathered.error())), .ready = false};
        inputs_ = std::move(*gathered);
        return {.final = std::nullopt, .ready = false};
    }
    // The frozen context is taken in a step of its own; the traces' part starts on the next.
    const bool frozen_before = frozen_.has_value();
    if (auto refused = freeze_live_laps(app))
        return {.final = UiCommitStep::failed(std::move(*refused)), .ready = false};
    if (selection_change_ && !frozen_before)
        return {.final = std::nullopt, .ready = false};
    if (auto refused = prepare_channels(app))
        return {.final = UiCommitStep::failed(std::move(*refused)), .ready = false};
    if (selection_change_ && !channels_done_)
        return {.final = std::nullopt, .ready = false};
    if (auto refused = gather_videos(app))
        return {.final = UiCommitStep::failed(std::move(*refused)), .ready = false};
    return {.final = std::nullopt, .ready = video_gathered_};
}

// The planned live laps frozen by a background job: started once, then looked at each step
// until its result came back on the UI thread.
std::optional<ApplicationError> LiveFollowPreparation::freeze_live_laps(kui::App& app) {
    if (!selection_change_ || frozen_)
        return std::nullopt;
    if (!live_job_)
        return start_live_context_job(app);
    auto answer = live_job_->task.try_take();
    if (!answer && answer.error() == BackgroundPoll::empty)
        return std::nullopt;
    live_job_.reset();
    // The worker's loop went before it answered.
    if (!answer)
        return ApplicationError::make(ErrorCode::unavailable, analysis_unavailable_message);
    if (!answer->context)
        return std::move(answer->context.error());
    if (auto changed = check_frozen(answer->asked, *answer->context))
        return changed;
    frozen_ = std::move(*answer->context);
    return std::nullopt;
}

std::optional<ApplicationError> LiveFollowPreparation::start_live_context_job(kui::App& app) {
    std::vector<LiveSourceSelection> asked;
    std::vector<telemetry::FileHandle> files;
    for (const FollowLiveSourceInput& input : inputs_->live) {
        auto selection = live_selection(input, app);
        if (!selection)
            return std::move(selection.error());
        asked.push_back(std::move(selection->selection));
        files.push_back(std::move(selection->file));
    }
    // A resume is the assistant's command: its waits end once assistant access is switched off.
    std::shared_ptr<const application::Responsiveness> gate = assistant_access_gate(app);
    auto task = spawn_worker_task<FrozenAnswer>(
        app,
        [gate, client = plan_.client, asked = std::move(asked), files = std::move(files)](
            application::AnalysisService service,
            application::JobToken token) mutable -> application::Task<FrozenAnswer> {
            read_confirmed_prefixes(asked, files);
            FrozenAnswer answer{.asked = asked, .context = {}};
            LiveContextServices services{.service = std::move(service),
                                         .sources = live_archive_sources(),
                                         .gate = gate.get(),
                                         .job = token,
                                         .client = client};
            answer.context = co_await prepare_live_context(std::move(asked), std::move(services));
            // The files are let go here, off the UI thread, with the rest of the job's inputs.
            files.clear();
            co_return answer;
        });
    if (!task)
        return busy("The analysis service is starting.");
    live_job_ = std::make_shared<LiveContextJob>(LiveContextJob{.task = std::move(*task)});
    return std::nullopt;
}

// The traces' part, once the frozen context is in: started in one step, then advanced one unit
// of work per step until every rebuilt trace has a cache for each of its planned laps.
std::optional<ApplicationError> LiveFollowPreparation::prepare_channels(kui::App& app) {
    if (!selection_change_ || channels_done_)
        return std::nullopt;
    if (!channel_stage_) {
        auto begun = begin_follow_channels(
            *planned_entries_, snapshot_->reference,
            frozen_channel_context(*planned_entries_, *inputs_, *frozen_), app);
        if (!begun)
            return std::move(begun.error());
        channel_stage_.emplace(std::move(*begun));
        return std::nullopt;
    }
    auto done = channel_stage_->step(app);
    if (!done)
        return std::move(done.error());
    channels_done_ = *done;
    return std::nullopt;
}

// One step of the video panel's part: prepared first, then one clip per step.
std::optional<ApplicationError> LiveFollowPreparation::gather_videos(kui::App& app) {
    if (video_gathered_)
        return std::nullopt;
    const auto* panel = app.try_global<VideoPanelEntity>();
    if (!selection_change_ || panel == nullptr) {
        video_gathered_ = true;
        return std::nullopt;
    }
    if (!video_stage_) {
        auto prepared = VideoMembership::prepare_change(
            panel->entity, std::make_shared<const std::vector<SelectedLapEntry>>(*planned_entries_),
            app);
        if (!prepared)
            return std::move(prepared.error());
        video_stage_.emplace(std::move(*prepared));
        return std::nullopt;
    }
    auto done = VideoMembership::commit_change(*video_stage_, app);
    if (!done)
        return std::move(done.error());
    video_gathered_ = *done;
    return std::nullopt;
}

UiCommitStep LiveFollowPreparation::commit(const application::UiCommitRequest&, kui::Window& window,
                                           kui::App& app) {
    auto target = validate(window, app);
    if (!target)
        return UiCommitStep::failed(std::move(target.error()));
    if (channel_stage_)
        if (auto valid = channel_stage_->validate(app); !valid)
            return UiCommitStep::failed(std::move(valid.error()));
    if (video_stage_)
        if (auto valid = VideoMembership::validate_change(*video_stage_, app); !valid)
            return UiCommitStep::failed(std::move(valid.error()));
    // Nothing has changed before this point; from here on everything is installed at once.
    if (channel_stage_)
        channel_stage_->batch().commit(/*laps_changed=*/true, app);
    if (video_stage_)
        VideoMembership::finish_validated_change(*video_stage_, app);
    if (selection_change_) {
        const auto& global = app.global<SelectedLapsEntity>();
        app.update(global.entity, [&](SelectedLaps& laps, SelectionContext& cx) {
            replace_selection(laps, cx, *planned_entries_, laps.reference, planned_highlight_,
                              laps.fullscreen, live_follow_origin);
        });
    }
    if (target_)
        app.update(*target, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            state.live->follow_target =
                FollowTarget{.lap = *target_, .owned = target_not_selected_};
        });
    const bool changed = set_live_following(app, target->id(), true);
    // A replaced selection has counted its own change; following alone changes what the
    // selection's publication says too.
    if (!selection_change_)
        note_selection_change(app);
    return UiCommitStep::committed(changed, live_health_observations);
}

}  // namespace kelvanor::desk::live_telemetry
