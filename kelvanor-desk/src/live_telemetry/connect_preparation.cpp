/*
 * Prepares a live connection in stages and adds it to the desk in one commit. Each advance()
 * checks the app's state again and does one step: find the cloud context, start discovery in the
 * background, collect its result, build a staged outing, then report ready. Discovery begins the
 * attach task behind a gate, and commit() releases that gate after the outing has been added. A
 * preparation given up earlier cancels what it started, and run_step() hands the leftovers to the
 * background.
 */
#include "kelvanor-desk/live_telemetry/connect_preparation.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/live_telemetry/connect/live_device_metadata.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace catalog = application::records::cloud_catalog;

constexpr std::uint64_t retry_ms = 250;

ApplicationError make(ErrorCode code, const std::string& message) {
    return ApplicationError::make(code, message);
}
ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, retry_ms);
}
ApplicationError cancelled_job() {
    return make(ErrorCode::cancelled, "The job was cancelled.");
}

// Zero stands for an app without a track global, so a command that expects revision 0 matches that
// state.
std::uint64_t track_revision(const kui::App& app) {
    const auto* track = app.try_global<GlobalTrack>();
    return track ? track->generation : 0;
}

bool track_loaded(const kui::App& app) {
    const auto* track = app.try_global<GlobalTrack>();
    return track && track->track.has_value();
}

// The loaded outings, their laps and the selected laps.
struct LoadedCounts {
    std::size_t outings = 0;
    std::size_t laps = 0;
    std::size_t selected = 0;
};
// An app without a files panel counts as no outings and no laps; the selected laps come from their
// own global and do not depend on the panel.
LoadedCounts loaded_counts(const kui::App& app) {
    LoadedCounts counts;
    if (auto panel = files_panel(app))
        for (const auto& outing : panel->read(app).outings) {
            ++counts.outings;
            counts.laps += outing.read(app).laps.size();
        }
    if (const auto* selection = app.try_global<SelectedLapsEntity>())
        counts.selected = selection->entity.read(app).entries.size();
    return counts;
}

bool video_playing(const kui::App& app) {
    const auto* controls = app.try_global<PlaybackControlsEntity>();
    return controls && controls->entity.read(app).playing;
}

// The signed-in cloud's attach context: the browser's session signed in now gets attachments
// of its own, as its Add does; without a browser, the attachments installed already.
std::optional<LiveConnectCloud> connect_cloud(kui::App& app) {
    const auto session = current_cloud_session(app);
    const LiveAttachService* service = live_attach_service(app);
    if (session && (service == nullptr || service->runner->session() != session)) {
        install_live_attach(app, {.session = session});
        service = live_attach_service(app);
    }
    if (service == nullptr || !service->runner->session()->enabled())
        return std::nullopt;
    return LiveConnectCloud{.session = service->runner->session(), .context = service->context};
}

// Finds the session in the discovery's reply value.
std::expected<application::LiveDevice, ApplicationError> listed_session(
    const Json& value, const application::ConnectCommand& command) {
    const auto& call = command.arguments;
    const Json generation = value.is_object() && value.contains("authorization_generation")
                                ? value["authorization_generation"]
                                : Json();
    // A reply without an unsigned generation is treated like one of another generation. With 7
    // expected, a reply of 8, of "7" as text or of no number at all ends in the same conflict.
    if (!generation.is_number_unsigned() ||
        generation.get<std::uint64_t>() != call.expected_authorization_generation)
        return std::unexpected(
            make(ErrorCode::conflict, "Cloud authorization changed during discovery."));
    // `value` is an object from here on, because for other types `generation` was null and the
    // function returned above. A missing result is passed on as null for the decoder to judge.
    Json result = value.contains("result") ? value["result"] : Json();
    auto page = application::decode_operation_arguments<application::Record<catalog::LiveDevices>>(
        std::move(result));
    if (!page)
        return std::unexpected(std::move(page.error()));
    // The pointer refers into `page`, which lives until the fields are copied at the end. The scan
    // goes on after a hit, since a second item with the same device and session makes the choice
    // ambiguous.
    const catalog::LiveDevice* found = nullptr;
    for (const catalog::LiveDevice& item : page->items) {
        if (item.device_id != call.device_id || item.logical_session_id != call.logical_session_id)
            continue;
        if (found != nullptr)
            return std::unexpected(
                make(ErrorCode::conflict, "Discovery returned an ambiguous live session."));
        found = &item;
    }
    if (found == nullptr)
        return std::unexpected(
            make(ErrorCode::not_found,
                 "This live session is no longer available. Refresh cloud_catalog.live_devices."));
    return application::LiveDevice{.device_id = found->device_id,
                                   .device_name = found->device_name,
                                   .telemetry_stream_id = found->telemetry_stream_id,
                                   .logical_session_id = found->logical_session_id,
                                   .epoch_id = found->epoch_id,
                                   .started_at = found->started_at,
                                   .last_activity_at = found->last_activity_at};
}

}  // namespace

// Unless commit() released the gate, the attach task ends with its outcome, so the last cancel
// check in discovery needs no clean-up of its own. The null test lets an outcome without a gate go
// without touching the token.
LiveConnectOutcome::~LiveConnectOutcome() {
    // Before the gate is cancelled: a task that would still be waiting ends at once.
    if (gate && !gate->released())
        handle.token.cancel();
}

// Runs in the background task, so it takes what it needs as arguments and not from the app. The
// ids are checked before the request goes out, and the token is looked at again between the later
// steps.
std::expected<LiveConnectOutcome, ApplicationError> discover_live_session(
    const LiveConnectCloud& cloud, const application::ConnectCommand& command,
    std::shared_ptr<WakeSignal> wake, const CancellationToken& cancelled) {
    const auto& call = command.arguments;
    if (auto ids = application::check_connect_ids(call.organization_id, call.device_id,
                                                  call.logical_session_id);
        !ids)
        return std::unexpected(make(ErrorCode::invalid_arguments,
                                    "Use an exact cloud resource ID returned by the catalog."));
    auto reply =
        cloud.discovery(call.organization_id, call.expected_authorization_generation, cancelled);
    if (!reply)
        return std::unexpected(std::move(reply.error()));
    if (cancelled.is_cancelled())
        return std::unexpected(cancelled_job());
    if (!reply->has_value())
        return std::unexpected(make(ErrorCode::unavailable, "Live discovery returned no result."));
    auto device = listed_session(**reply, command);
    if (!device)
        return std::unexpected(std::move(device.error()));
    if (auto checked = application::check_live_device(*device); !checked)
        return std::unexpected(std::move(checked.error()));
    if (cancelled.is_cancelled())
        return std::unexpected(cancelled_job());
    // Only the success of the conversion matters here; the converted record is dropped, and the
    // attach gets the original device.
    if (auto metadata = live::prepare_live_device_metadata(*device); !metadata)
        return std::unexpected(std::move(metadata.error()));
    // This step leaves a task running, which is why it comes after the checks. From here on
    // `outcome` has to own the handle and the gate, so that the cancel test below can end the task
    // by simply returning.
    auto attach = begin_gated_live_attach(cloud.context, *device, call.organization_id,
                                          std::move(wake), call.expected_authorization_generation);
    if (!attach)
        return std::unexpected(make(ErrorCode::conflict, attach.error()));
    LiveConnectOutcome outcome(
        std::move(attach->handle),
        std::make_shared<const LiveOrigin>(
            LiveOrigin{call.organization_id, device->device_id, device->logical_session_id}),
        device->device_name, std::make_unique<LiveGateHolder>(std::move(attach->gate)));
    if (cancelled.is_cancelled())
        return std::unexpected(cancelled_job());
    return outcome;
}

LiveConnectPreparation::LiveConnectPreparation(application::ConnectCommand command)
    : command_(std::move(command)) {}

LiveConnectPreparation::~LiveConnectPreparation() {
    cancel();
}

// May run more than once, as the destructor calls it too. After a commit `outcome_` is empty, so
// it no longer reaches the connection that was handed over.
void LiveConnectPreparation::cancel() {
    cancelled_.cancel();
    if (job_)
        job_->token().cancel();
    // Dropping the outcome cancels its attach task and gate; the session leaves the registry
    // when the task ends.
    if (outcome_ && outcome_->gate)
        outcome_->gate->cancel();
}

// Clears up one piece per call, the outing first and the outcome on a later call. std::exchange
// empties the member, so the next call does not find the outing again.
void LiveConnectPreparation::run_step(kui::App& app) {
    if (staged_outing_) {
        const kui::Entity<LoadedOuting> outing = *std::exchange(staged_outing_, std::nullopt);
        app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            drop_in_background(
                std::make_pair(std::exchange(state.live, {}), std::exchange(state.telemetry, {})),
                app);
        });
        return;
    }
    if (outcome_)
        drop_in_background(std::move(outcome_), app);
}

// A finished job that has not been collected reads as not waiting, so that the next advance() can
// take its result.
bool LiveConnectPreparation::waiting() const {
    return job_ && !job_->completed();
}

// Called before each stage and again at commit, because the app can change between those calls.
// The revisions come first: a command made for another state is refused with both numbers, the
// expected one and the current one, before capacity is looked at.
std::optional<ApplicationError> LiveConnectPreparation::validate(kui::App& app) const {
    const auto& call = command_.arguments;
    const std::uint64_t control = live_health_control_revision(app);
    if (control != call.expected_revision)
        return ApplicationError::revision_conflict(call.expected_revision, control);
    const std::uint64_t track = track_revision(app);
    if (track != call.expected_track_revision)
        return ApplicationError::revision_conflict(call.expected_track_revision, track);
    if (call.track_context ==
            application::records::live_controls::connect::TrackContext::selected &&
        !track_loaded(app))
        return make(ErrorCode::unavailable,
                    "Choose stream track context or load a track in Kelvanor first.");
    if (app.windows().size() != 1)
        return make(ErrorCode::unavailable,
                    "Live attachment currently requires the main window only.");
    // Connections whose outings were removed no longer count.
    if (live_connections(app).size() > connect_connection_limit)
        return busy(
            "Live connection capacity is full. Remove an outing in Kelvanor before adding "
            "another.");
    if (video_playing(app))
        return busy("Pause video playback before connecting live telemetry.");
    const LoadedCounts counts = loaded_counts(app);
    if (counts.outings > connect_outing_limit || counts.laps > connect_loaded_lap_limit ||
        counts.selected > connect_selected_lap_limit)
        return busy(
            "Connect in Kelvanor when 16 outings, 128 laps or 16 selected laps exceed staged "
            "attachment capacity.");
    // On the first advance() there is no cloud yet, so stage() validates once more after setting
    // it.
    if (cloud_ && cloud_->session->generation() != call.expected_authorization_generation)
        return make(ErrorCode::conflict,
                    "Cloud authorization changed during connection preparation.");
    return std::nullopt;
}

// One stage; nothing when it went on without a fault.
std::optional<ApplicationError> LiveConnectPreparation::stage(kui::App& app) {
    // The members tell which step is due. If the job is done at the first poll, calls one to five
    // find the cloud, start the job, take its result, create the outing and set `staged_`, and the
    // sixth advance() reports ready.
    if (!cloud_) {
        cloud_ = connect_cloud(app);
        if (!cloud_)
            return make(ErrorCode::unavailable, cloud_unavailable_message);
        return validate(app);
    }
    if (!outcome_ && !job_) {
        const std::optional<AnalysisLink> link = analysis_link(app);
        if (!link)
            return make(ErrorCode::unavailable, "The analysis worker is unavailable.");
        cloud_->discovery = worker_live_discovery(*link, cloud_->session);
        // The lambda copies what it uses, so the job does not refer to this object, which may be
        // destroyed while it runs. The copied token shares its state with `cancelled_`, so
        // cancel() still reaches it.
        job_.emplace(BackgroundTask<Discovery>::spawn(
            app.background(),
            [cloud = *cloud_, command = command_, wake = live_wake_signal(app),
             cancelled = cancelled_](application::JobToken) -> BackgroundTask<Discovery>::Work {
                return [cloud, command, wake, cancelled] {
                    return discover_live_session(cloud, command, wake, cancelled);
                };
            }));
        return std::nullopt;
    }
    if (job_) {
        // There are two layers of failure: the task can be unfinished or closed, and a finished
        // one can hold a discovery error. An unfinished job is kept and polled again; otherwise it
        // is dropped, so that the next call gets past this block.
        auto result = job_->try_take();
        if (!result && result.error() == BackgroundPoll::empty)
            return std::nullopt;
        job_.reset();
        if (!result)
            return make(ErrorCode::unavailable, "Connection preparation closed without a result.");
        if (!*result)
            return std::move(result->error());
        outcome_ = std::make_unique<LiveConnectOutcome>(std::move(**result));
        return std::nullopt;
    }
    if (!staged_outing_) {
        staged_outing_ = create_live_outing(app, outcome_->name, outcome_->handle.events,
                                            outcome_->handle.token, outcome_->origin);
        app.update(*staged_outing_, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            state.staged = true;  // held by the connection until it commits
            state.live->controller.set_connection_id(command_.connection);
            state.live->stream_track =
                command_.arguments.track_context ==
                application::records::live_controls::connect::TrackContext::stream;
        });
        return std::nullopt;
    }
    staged_ = true;
    return std::nullopt;
}

UiPreparation::Advance LiveConnectPreparation::advance(kui::Window&, kui::App& app) {
    if (auto invalid = validate(app))
        return {.final = UiCommitStep::failed(std::move(*invalid))};
    if (staged_)
        return {.ready = true};
    if (auto failed = stage(app))
        return {.final = UiCommitStep::failed(std::move(*failed))};
    return {.ready = false};
}

UiCommitStep LiveConnectPreparation::commit(const application::UiCommitRequest&, kui::Window&,
                                            kui::App& app) {
    // The state may have changed since the last advance(), so it is checked again before anything
    // is moved. A failure here leaves the staged outing in place for run_step().
    if (auto invalid = validate(app))
        return UiCommitStep::failed(std::move(*invalid));
    if (!staged_outing_ || !outcome_)
        return UiCommitStep::failed(change_not_prepared());
    // Taking the outing out of the member means that a later run_step() no longer finds it and
    // cannot empty it.
    const kui::Entity<LoadedOuting> outing = *std::exchange(staged_outing_, std::nullopt);
    if (auto panel = files_panel(app))
        app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing);
        });
    add_live_connection(app, outing, command_.arguments.following);
    app.update(outing,
               [](LoadedOuting& state, kui::Context<LoadedOuting>&) { state.clear_staged(); });
    // The release must come before the reset, since destroying an outcome whose gate is not
    // released cancels its token and with it the new connection.
    outcome_->gate->release();
    outcome_.reset();
    return UiCommitStep::committed(true, live_health_observations);
}

}  // namespace kelvanor::desk::live_telemetry
