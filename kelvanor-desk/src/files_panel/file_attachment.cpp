#include "kelvanor-desk/files_panel/file_attachment.hpp"

#include <algorithm>
#include <atomic>
#include <optional>

#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/files_panel/download_origin.hpp"
#include "kelvanor-desk/files_panel/file_attachment_snapshot.hpp"
#include "kelvanor-desk/files_panel/import_read_here.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"
#include "kelvanor-desk/files_panel/load_file_operation.hpp"
#include "kelvanor-desk/files_panel/native_import.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/outing_tables_ahead.hpp"
#include "kelvanor-desk/files_panel/prepared_outing_build.hpp"
#include "kelvanor-desk/files_panel/worker_file_read.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/page/script_reload/file_attachment_check.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;

using LoadOutcome = std::expected<kui::Entity<LoadedOuting>, ApplicationError>;

// The files panel's own failures are texts; the assistant gets them as invalid arguments, or
// as a limit when the panel would list too many laps.
ApplicationError as_error(const std::string& refusal) {
    if (refusal == visible_laps_exceeded_message)
        return ApplicationError::make(ErrorCode::limit_exceeded, refusal);
    return ApplicationError::invalid_arguments(refusal);
}

LoadOutcome as_outcome(LoadFileResult loaded) {
    if (!loaded)
        return std::unexpected(as_error(loaded.error()));
    return std::move(*loaded);
}

// The step timings file an attachment's steps under the codes 1, 4 and 8.
static_assert(static_cast<int>(application::UiStepPhase::validation) == 1 &&
              static_cast<int>(application::UiStepPhase::channel_lap) == 4 &&
              static_cast<int>(application::UiStepPhase::widget) == 8);

// Steps of the tables' preparation per step of the import: one, so that no step of the import
// holds up a frame for more than one table step.
constexpr int table_steps_per_advance = 1;

// What was read for the attachment and waits for the commit: the worker's prepared import, or
// its refusal, once the import's task has answered.
struct AttachmentRead {
    std::optional<BackgroundTask<NativeImportOutcome>> import;
    std::optional<NativeImportOutcome> worker;
    std::uint64_t worker_track_generation = 0;
    // The state of the channel list the worker's channels were prepared from.
    std::uint64_t channels_from = 0;
    bool done() const { return worker.has_value(); }
    bool awaited() const { return import && !import->completed(); }
    // Takes the import's answer once it is in; an import that ended without one (the worker's
    // loop dropped it) is refused as such, so nothing waits for it.
    void take_answer() {
        if (done() || !import)
            return;
        auto answer = import->try_take();
        if (!answer && answer.error() == BackgroundPoll::empty)
            return;
        import.reset();
        if (answer)
            worker = std::move(*answer);
        else
            worker = std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                            import_closed_without_result_message));
    }
};

class FileAttachment final : public UiPreparation {
  public:
    explicit FileAttachment(std::shared_ptr<const LoadFileCommand> command)
        : command_(std::move(command)) {}
    FileAttachment(const FileAttachment&) = delete;
    FileAttachment& operator=(const FileAttachment&) = delete;
    // A command given up (cancelled, assistant access closed, the window gone) stops the
    // worker's import; once committed there is nothing left to stop.
    ~FileAttachment() override { cancel(); }

    bool waiting() const override { return started_ && !read_.done() && read_.awaited(); }

    // Ended without a commit: the worker's import stops, and so do the tables' laps still
    // computing. What was prepared stays, to be let go of by the follow-up steps.
    void cancel() override {
        import_job_.cancel();
        if (tables_ && !committed_)
            tables_->cancel();
    }

    // The label of the next step in the step timings: the checks while the worker's import is
    // awaited, the making of the outing once it is in by the lap entities made so far, then the
    // tables' work by the number of tables begun so far, and the checks again once every table
    // has the laps.
    std::optional<StepProgress> step_progress() const override {
        using application::UiStepPhase;
        if (!read_.done())
            return StepProgress{.phase = UiStepPhase::validation, .counter = 0};
        if (!building_ || !building_->made())
            return StepProgress{
                .phase = UiStepPhase::widget,
                .counter = static_cast<std::uint16_t>(building_ ? building_->laps_made() : 0)};
        if (tables_ready_)
            return StepProgress{.phase = UiStepPhase::validation, .counter = 1};
        return StepProgress{
            .phase = UiStepPhase::channel_lap,
            .counter = static_cast<std::uint16_t>(tables_ ? tables_->tables_under_way() : 0)};
    }

    // One phase per step: the capture of the loaded outings and of the context, the start of
    // the worker's import, then its answer and the making of the outing and the tables' laps.
    Advance advance(kui::Window& window, kui::App& app) override {
        const bool capturing = !check_;
        if (capturing) {
            check_ = make_check(window, app);
            auto snapshot = snapshot_outings(app);
            if (!snapshot)
                return {.final = UiCommitStep::failed(std::move(snapshot.error()))};
            outings_ = std::move(*snapshot);
        }
        if (auto checked = validate_file_attachment(*check_, app); !checked)
            return {.final = UiCommitStep::failed(std::move(checked.error()))};
        if (check_->fingerprint.unit_system == ContextFingerprint{}.unit_system)
            check_->fingerprint = ContextFingerprint::capture(app);
        if (capturing)
            return {.ready = false};
        if (!started_) {
            started_ = true;
            start_read(app);
            return {.ready = false};
        }
        read_.take_answer();
        if (!read_.done())
            return {.ready = false};
        auto prepared = prepare_tables(window, app);
        if (!prepared)
            return {.final = UiCommitStep::failed(std::move(prepared.error()))};
        return {.ready = *prepared};
    }

    UiCommitStep commit(const application::UiCommitRequest&, kui::Window&, kui::App& app) override {
        read_.take_answer();
        if (!read_.done())
            return UiCommitStep::retry();
        if (auto checked = validate_file_attachment(*check_, app); !checked)
            return UiCommitStep::failed(std::move(checked.error()));
        if (auto same = verify_outings(app); !same)
            return UiCommitStep::failed(std::move(same.error()));
        if (!built_ || !tables_ready_)
            return UiCommitStep::retry();
        if (auto valid = tables_->validate(app); !valid)
            return UiCommitStep::failed(std::move(valid.error()));
        // The channels prepared with the file take the list's place before the outing joins, so
        // it offers none anew.
        replaced_channels_ =
            install_prepared_channels(app, building_->take_channels(), read_.channels_from);
        auto outing = as_outcome(show_built_outing(app, std::move(*built_)));
        built_.reset();
        if (!outing)
            return UiCommitStep::failed(std::move(outing.error()));
        tables_->commit(app);
        committed_ = true;
        if (command_->download)
            keep_download_origin(app, *outing, *command_->download);
        app.update(*outing,
                   [](LoadedOuting& state, kui::Context<LoadedOuting>&) { state.clear_staged(); });
        return UiCommitStep::committed(true, workspace_revision_now);
    }

    // What the attachment holds is given up a piece per follow-up step, after the reply and
    // after a refused or abandoned attachment alike: the tables' traces, the global optimal lap
    // made with an outing not shown (freed on the background executor), that outing, the lap
    // entities and the entry of one still being made, and last, together on the background
    // executor, the prepared import, the channel state it replaced, the worker's prepared data and
    // the outings it was prepared with.
    bool has_steps() const override {
        return (tables_ && tables_->table_count() > 0) || built_ || replaced_channels_ ||
               (building_ && (building_->holds_entities() || building_->holds_prepared())) ||
               read_.worker || !outings_.outings.empty();
    }
    void run_step(kui::App& app) override {
        if (tables_ && tables_->table_count() > 0) {
            (void)tables_->release_step();
        } else if (built_ && built_->totals && built_->totals->global_optimal) {
            app.background().run(
                [optimal = std::exchange(built_->totals->global_optimal, std::nullopt)]() mutable {
                    optimal.reset();
                });
        } else if (built_) {
            built_.reset();  // the outing frees its data on the background executor
        } else if (building_ && building_->holds_entities()) {
            (void)building_->release_step();
        } else {
            app.background().run([prepared = building_ ? building_->take_prepared() : nullptr,
                                  channels = std::exchange(replaced_channels_, std::nullopt),
                                  worker = std::exchange(read_.worker, std::nullopt),
                                  outings = std::exchange(outings_, {})]() mutable {
                prepared.reset();
                channels.reset();
                worker.reset();
                outings.outings.clear();
            });
        }
    }

  private:
    // The outing made from what was read, not shown yet, and the tables of every outing's laps
    // computing its laps ahead, a few steps per call; true once they all have.
    std::expected<bool, ApplicationError> prepare_tables(kui::Window& window, kui::App& app) {
        if (!building_) {
            auto begun = begin_build(app);
            if (!begun)
                return std::unexpected(std::move(begun.error()));
            building_ = std::move(*begun);
            return false;  // the outing is made from the next step on, a piece per step
        }
        if (!building_->made()) {
            (void)building_->step(app);
            return false;
        }
        if (!tables_) {
            built_ = building_->take(app, every_outing_enabled());
            app.update(built_->outing, [](LoadedOuting& state, kui::Context<LoadedOuting>&) {
                state.staged = true;  // held by the import until it commits
            });
            auto ahead = OutingTablesAhead::begin_named(
                built_->outing, command_->table_ids, command_->table_channels,
                building_->brings_global_optimal() ? 1 : 0, window, app);
            if (!ahead)
                return std::unexpected(std::move(ahead.error()));
            tables_ = std::move(*ahead);
        }
        auto ready = tables_->advance(app, table_steps_per_advance);
        if (ready)
            tables_ready_ = *ready;
        return ready;
    }

    // The worker's bests and optimal lap across outings count every loaded outing's laps, and
    // the panel's count the enabled ones': the same only while every outing is enabled.
    bool every_outing_enabled() const {
        return std::all_of(outings_.outings.begin(), outings_.outings.end(),
                           [](const FileAttachmentSnapshot::Outing& o) { return o.enabled; });
    }

    // The loaded outings the file joins, held from the first step to the commit.
    static std::expected<FileAttachmentSnapshot, ApplicationError> snapshot_outings(
        const kui::App& app) {
        const auto panel = files_panel(app);
        if (!panel)
            return FileAttachmentSnapshot{};
        return prepare_file_attachment(panel->read(app), app);
    }
    std::expected<void, ApplicationError> verify_outings(const kui::App& app) const {
        const auto panel = files_panel(app);
        if (!panel)
            return outings_.outings.empty()
                       ? std::expected<void, ApplicationError>{}
                       : std::unexpected(ApplicationError::make(
                             ErrorCode::conflict, attachment_outings_changed_message));
        return verify_file_attachment(outings_, panel->read(app), app);
    }

    static std::optional<std::uint64_t> extra_channels_changes(const kui::App& app) {
        const auto* channels = app.try_global<AvailableExtraChannels>();
        return channels ? std::optional(channels->changes) : std::nullopt;
    }

    // Held to the workspace revision the call was admitted at and to the track it was prepared
    // against (the one of the first step when the call knew none).
    FileAttachmentCheck make_check(kui::Window& window, kui::App& app) const {
        auto root = root::root_of_window(window, app);
        std::optional<kui::WeakEntity<root::Root>> weak;
        if (root)
            weak = root->downgrade();
        return FileAttachmentCheck{
            .layout_revision = [weak](const kui::App& a) -> std::optional<std::uint64_t> {
                if (!weak || !weak->upgrade())
                    return std::nullopt;
                return workspace_revision_now(a);
            },
            .prepared_layout_revision = command_->layout_revision,
            .prepared_track_revision =
                command_->track_revision.value_or(current_track_generation(app)),
            .fingerprint = {},
            // The channels the file brings are prepared against the list as it is now: one
            // that changes meanwhile refuses the attachment rather than merging into it.
            .extra_channels_revision = extra_channels_changes(app),
            .current_extra_channels_revision =
                [](const kui::App& a) { return extra_channels_changes(a).value_or(0); },
            .channel_requirement = nullptr,
        };
    }

    void start_read(kui::App& app) {
        // The worker's refusals (a changed file, missing choices, a distant track) reach the
        // assistant as the worker gave them.
        const WorkerImport& worker = command_->worker;
        read_.worker_track_generation = current_track_generation(app);
        NativeImportRequest request{.path = command_->path,
                                    .file_revision = worker.file_revision,
                                    .mappings = worker.mappings,
                                    .time_source_unit = worker.time_source_unit,
                                    .track = current_track_handle(app),
                                    .allow_distant_track = worker.allow_distant_track,
                                    .allow_without_track = worker.allow_without_track,
                                    .source = command_->source,
                                    .client = command_->client,
                                    .existing = {},
                                    .sources = published_outing_sources(app),
                                    .gate = assistant_access_gate(app),
                                    .job = import_job_};
        if (const auto* channels = app.try_global<AvailableExtraChannels>()) {
            request.channels = *channels;
            read_.channels_from = channels->changes;
            check_->extra_channels_revision = channels->changes;
        }
        for (const FileAttachmentSnapshot::Outing& outing : outings_.outings)
            request.existing.push_back(
                {.source = outing.source, .file = outing.storage, .laps = outing.laps});
        // Under a track the worker does not time against, the file is read, checked and timed
        // here by the worker's own steps, so that the call answers as the worker's import would.
        if (!worker_takes_current_track(app))
            read_.import = spawn_import_here(app, std::move(request));
        else
            read_.import = spawn_native_import(app, std::move(request));
        if (!read_.import)
            read_.worker = std::unexpected(
                ApplicationError::make(ErrorCode::unavailable, analysis_unavailable_message));
    }

    // The worker's refusal, or the making of its outing begun.
    std::expected<PreparedOutingBuild, ApplicationError> begin_build(kui::App& app) {
        if (!*read_.worker)
            return std::unexpected(read_.worker->error());
        auto begun = PreparedOutingBuild::begin(app, std::move(**read_.worker), command_->path,
                                                read_.worker_track_generation);
        if (!begun)
            return std::unexpected(as_error(begun.error()));
        return std::move(*begun);
    }

    std::shared_ptr<const LoadFileCommand> command_;
    std::optional<FileAttachmentCheck> check_;
    FileAttachmentSnapshot outings_;
    bool started_ = false;
    std::optional<PreparedOutingBuild> building_;
    std::optional<BuiltOuting> built_;
    std::optional<OutingTablesAhead> tables_;
    bool tables_ready_ = false;
    bool committed_ = false;  // the tables took their laps over
    // The channel list the prepared one replaced, let go of after the commit.
    std::optional<AvailableExtraChannels> replaced_channels_;
    AttachmentRead read_;
    application::JobToken import_job_{};
};

}  // namespace

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> prepare_file_attachment(
    const application::UiCommitRequest& request) {
    auto command = request.prepared ? request.prepared->attached.as<LoadFileCommand>() : nullptr;
    if (!command)
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, missing_import_preparation_message));
    return std::make_unique<FileAttachment>(std::move(command));
}

}  // namespace kelvanor::desk
