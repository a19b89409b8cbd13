/*
 * Publishes the health of live connections and carries out control changes on them. Reads are
 * answered from an already published document and never touch the running application. A change is
 * first prepared against such a document; the adapter then picks a preparation by the kind of
 * plan, and the commit compares the plan with the present state before it alters anything. Plans
 * that no longer fit end in a conflict or not-found error, while conditions expected to pass end
 * in a busy error with a retry time.
 */
#include "kelvanor-desk/live_telemetry/application.hpp"

#include "kelvanor-application/features/live_connect.hpp"
#include "kelvanor-application/features/live_controls.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/state/older_state_reads.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/live_telemetry/connect_preparation.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/follow.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

constexpr std::uint64_t retry_ms = 250;
// Applied separately to the connections and to the selected laps. The tests use "greater than", so
// 16 of each still pass and 17 are refused.
constexpr std::size_t control_limit = 16;
constexpr std::size_t disconnect_outing_limit = 16;
constexpr std::size_t disconnect_loaded_lap_limit = 128;
constexpr std::size_t disconnect_target_lap_limit = 16;

constexpr const char* inspect_description =
    "Inspect up to 16 native live connections: reception state, stable connection identity, "
    "optional telemetry source identity, generations, committed frames, follow/cursor "
    "ownership and queue pressure. Observations are coalesced to one second during ingestion "
    "and may be deferred for interaction. Ages inside state are at capture; add "
    "freshness.age_ms for present age. is_latest refers to the health observation, not the "
    "latest telemetry sample; use telemetry.snapshot for coherent data. control_revision "
    "changes on control/lifecycle transitions, independently of packet arrivals; use it for "
    "set_following. Missing queue/source information is null. No device configuration, "
    "recording controls or telemetry copying.";

// For conditions that may clear without a new decision by the caller. Each use comes before the
// commit has changed anything, so a retry starts from an untouched state.
ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, retry_ms);
}

// A selection that was never set up counts as empty.
std::size_t selected_lap_count(const kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    return selection ? selection->entity.read(app).entries.size() : 0;
}

// A connection the coordinator has no follow entry for counts as not following.
bool following_of(const LiveCoordinator& coordinator, kui::EntityId connection) {
    const auto entry = coordinator.follow.find(connection);
    return entry != coordinator.follow.end() && entry->second.following;
}

// Plans name a connection by its identity, not by its entity, so each commit looks the entity up
// again. Nothing comes back once no live connection carries that identity.
std::optional<kui::Entity<LoadedOuting>> connection_of(const kui::App& app,
                                                       const application::Uuid& id) {
    for (auto& outing : live_connections(app))
        if (const auto* link = live_link(app, outing);
            link && link->controller.connection_id() == id)
            return outing;
    return std::nullopt;
}

// Settled: a following outing with laps has its newest lap as its follow target, selected.
bool settled(const kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    // An outing without laps has nothing to select and counts as settled.
    const auto newest = newest_live_lap(app, outing);
    if (!newest)
        return true;
    // Both parts are needed. With lap 8 the newest, a follow target still at lap 7 is unsettled,
    // and so is a target at lap 8 that is missing from the selection.
    const LiveOutingLink* link = live_link(app, outing);
    const auto* selection = app.try_global<SelectedLapsEntity>();
    return link && link->follow_target && link->follow_target->lap == newest->id() && selection &&
           selection->entity.read(app).contains(newest->id());
}

// The caller must have made sure that `outing.live` is set, as check_follow_control does earlier
// in its loop. The result is either true or an error, never false.
std::expected<bool, ApplicationError> eligible(const LoadedOuting& outing) {
    const LiveController& controller = outing.live->controller;
    using Kind = LiveConnectionState::Kind;
    const Kind kind = controller.state().kind;
    // Connecting, reconnecting and waiting for a checkpoint count as active, so following can be
    // switched on before telemetry arrives.
    const bool active = kind == Kind::receiving || kind == Kind::connecting ||
                        kind == Kind::reconnecting || kind == Kind::waiting_for_checkpoint;
    if (controller.reception_stopped() || !outing.enabled || !active)
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "Following requires an enabled, active live connection."));
    return true;
}

}  // namespace

// Tests a follow plan against the present state without changing anything and returns the target's
// entity. The tests run from the general to the particular, so a stale plan is reported as a
// revision conflict before its details are looked at.
std::expected<kui::Entity<LoadedOuting>, ApplicationError> check_follow_control(
    const kui::App& app, const application::FollowPlan& plan) {
    const std::uint64_t revision = live_health_control_revision(app);
    if (revision != plan.expected_revision)
        return std::unexpected(
            ApplicationError::revision_conflict(plan.expected_revision, revision));
    const auto* coordinator = live_coordinator(app);
    if (coordinator == nullptr)
        return std::unexpected(ApplicationError::make(
            ErrorCode::not_found, "This live connection is no longer available."));
    // Limits the work below, which visits the connections and searches the selection for their
    // newest laps.
    if (live_connections(app).size() > control_limit || selected_lap_count(app) > control_limit)
        return std::unexpected(
            busy("Live controls currently support up to 16 connections and selected laps."));
    const auto target = connection_of(app, plan.connection);
    if (!target)
        return std::unexpected(ApplicationError::make(
            ErrorCode::not_found, "This live connection is no longer available."));
    // The plan must also start from the present state: a plan from "off" to "on" is a conflict
    // when following is already on, not a change without effect.
    const bool current = following_of(*coordinator, target->id());
    if (current != plan.was_following)
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "Live following changed during preparation."));
    // Asking for the state that already holds succeeds here, before the tests on eligibility,
    // settled laps and playback, none of which matter when nothing changes.
    if (plan.following == current)
        return *target;
    // Every connection the coordinator still lists: a closed one stays listed until the next
    // turn drops it, and a change of following waits for that.
    for (const auto& weak : coordinator->connections) {
        const auto held = weak.upgrade();
        // This covers the other connections as well as the target: any one that is gone or closing
        // refuses the change.
        if (!held || !held->read(app).live)
            return std::unexpected(ApplicationError::make(
                ErrorCode::conflict, "The live connection closed during preparation."));
        if (held->read(app).closing)
            return std::unexpected(
                ApplicationError::make(ErrorCode::conflict, "The live connection changed."));
        const kui::Entity<LoadedOuting>& outing = *held;
        const bool is_target = outing.id() == target->id();
        // Since plans without a change have returned above, a target that is not following now is
        // about to start. Switching off needs no eligibility.
        if (is_target && !current)
            if (auto ok = eligible(outing.read(app)); !ok)
                return std::unexpected(ok.error());
        // Looks at the state after the change: the plan decides for the target, the coordinator
        // for the others. When A is switched on while B follows, only B has to be settled; an
        // outing that does not follow is passed over.
        const bool follows = is_target ? plan.following : following_of(*coordinator, outing.id());
        // The target's own newest lap joins the selection in this commit.
        if (follows && !is_target && !settled(app, outing))
            return std::unexpected(
                busy("A following outing needs a lap-selection update. Retry after it settles."));
    }
    // Without playback controls nothing can be playing, so a missing global passes.
    if (const auto* controls = app.try_global<PlaybackControlsEntity>();
        controls && controls->entity.read(app).playing)
        return std::unexpected(busy("Pause video playback before changing live following."));
    return *target;
}

namespace {

// Repeats the whole check on the state as it is now, because things may have moved since the plan
// was prepared.
UiCommitStep commit_following(kui::App& app, const application::FollowPlan& plan) {
    auto target = check_follow_control(app, plan);
    if (!target)
        return UiCommitStep::failed(std::move(target.error()));
    // The setter runs only when the plan asks for a change; otherwise the commit succeeds and
    // reports that nothing changed.
    const bool changed = plan.following != plan.was_following &&
                         set_live_following(app, target->id(), plan.following);
    return UiCommitStep::committed(changed, live_health_observations);
}

// Counts laps over all outings of the files panel, not only the live ones. `outings` is reset
// first, so both counts are zero when the panel is absent.
std::size_t loaded_lap_count(const kui::App& app, std::size_t& outings) {
    std::size_t laps = 0;
    outings = 0;
    if (const auto* global = app.try_global<FilesPanelEntity>())
        if (auto panel = global->entity.upgrade())
            for (const auto& outing : panel->read(app).outings) {
                ++outings;
                laps += outing.read(app).laps.size();
            }
    return laps;
}

// Like the follow check, but it validates and acts in one function. Every refusal comes before the
// disconnect call, so a failed commit leaves the connection as it was.
UiCommitStep commit_disconnect(kui::App& app, const application::DisconnectPlan& plan) {
    const std::uint64_t revision = live_health_control_revision(app);
    if (revision != plan.expected_revision)
        return UiCommitStep::failed(
            ApplicationError::revision_conflict(plan.expected_revision, revision));
    const auto* coordinator = live_coordinator(app);
    // Without a coordinator the limits are skipped, and the not-found answer below is given
    // instead.
    if (coordinator &&
        (live_connections(app).size() > control_limit || selected_lap_count(app) > control_limit))
        return UiCommitStep::failed(
            busy("Live controls currently support up to 16 connections and selected laps."));
    const auto target = connection_of(app, plan.connection);
    // Past this test the coordinator is known to exist, which the loop over other connections
    // relies on.
    if (!target || coordinator == nullptr)
        return UiCommitStep::failed(ApplicationError::make(
            ErrorCode::not_found, "This live connection is no longer available."));
    const LiveController& controller = target->read(app).live->controller;
    // The plan recorded whether reception had stopped. A difference in either direction is a
    // conflict, even though a connection that has stopped by now would need no work.
    if (controller.reception_stopped() != plan.reception_stopped)
        return UiCommitStep::failed(ApplicationError::make(
            ErrorCode::conflict, "Live reception changed during preparation."));
    // Returns before the load limits, so repeating a disconnect is not refused because many laps
    // are loaded.
    if (controller.reception_stopped()) {
        // Nothing to do; the revision the commit was checked against.
        return UiCommitStep::committed(false, [revision](const kui::App&) { return revision; });
    }
    std::size_t outings = 0;
    // The order matters: the call on the left fills `outings`, which the right side reads. 16
    // outings with 128 laps pass; a 17th outing or a 129th lap is refused.
    if (loaded_lap_count(app, outings) > disconnect_loaded_lap_limit ||
        outings > disconnect_outing_limit)
        return UiCommitStep::failed(
            busy("Disconnect in Kelvanor when more than 16 outings or 128 laps are loaded."));
    // Laps the outing has not published yet, or is finding anew against another track, would be
    // cut off from the selection by the stop.
    const LoadedOuting& state = target->read(app);
    if (state.laps.size() > disconnect_target_lap_limit ||
        (state.live && (state.live->controller.publication_pending() ||
                        state.live->controller.track_change_pending())))
        return UiCommitStep::failed(
            busy("Disconnect in Kelvanor, or wait for pending lap and track updates; bounded "
                 "disconnect supports up to 16 target laps."));
    // The target is left out, as in check_follow_control; other outings matter only while they
    // follow.
    for (const auto& outing : live_connections(app))
        if (outing.id() != target->id() && following_of(*coordinator, outing.id()) &&
            !settled(app, outing))
            return UiCommitStep::failed(
                busy("Another following outing needs a lap-selection update. Retry after it "
                     "settles."));
    const bool changed = disconnect_live_connection(app, target->id());
    return UiCommitStep::committed(changed, live_health_observations);
}

// Nothing but `allow_older` (a boolean, false when omitted) may be given.
std::expected<bool, ApplicationError> allow_older_of(Json arguments) {
    using application::records::state::AreaInspect;
    // Decoding goes through a record, so the rules for unknown keys and the default live in its
    // declaration and not here.
    auto inspect = application::decode_operation_arguments<application::Record<AreaInspect>>(
        std::move(arguments));
    if (!inspect)
        return std::unexpected(std::move(inspect.error()));
    return inspect->allow_older;
}

}  // namespace

application::FeatureDescriptor LiveFeature::descriptor() const {
    application::FeatureDescriptor feature;
    // The same name is spelled out in read_published and add_live_commit_adapter, so a rename has
    // to cover those places too.
    feature.id = "live";
    feature.description = "Published live connection and analysis-follow health";
    feature.version = 1;
    // Inspecting is the one operation declared here and the one that reads; the three controls
    // take their descriptors from the shared application code.
    feature.operations.push_back(application::register_table_operation(
        "live", "inspect", inspect_description, application::ExecutionClass::published_read));
    feature.operations.push_back(application::set_following_descriptor());
    feature.operations.push_back(application::disconnect_descriptor());
    feature.operations.push_back(application::connect_descriptor());
    return feature;
}

application::Outcome LiveFeature::read_published(std::string_view, const Json& document,
                                                 const application::SnapshotRef& snapshot,
                                                 Json arguments) const {
    auto allow_older = allow_older_of(std::move(arguments));
    // This asks whether decoding failed, not whether the flag is false: an omitted or false
    // `allow_older` goes on and is read through the dereference below.
    if (!allow_older)
        return std::unexpected(std::move(allow_older.error()));
    // Compares the document with the observation counter. Whether an outdated document may still
    // be answered from depends on the flag; the two messages serve the refusals.
    auto revision = application::check_published_revision(
        document, observations_.get(), *allow_older,
        {.pending = live_pending_message, .newer = live_newer_message});
    if (!revision)
        return std::unexpected(std::move(revision.error()));
    return application::published_read_answer("live", document, *revision, observations_.get(),
                                              snapshot.get());
}

application::ChangeOutcome LiveFeature::mutate_publication(
    const Json& document, application::MutationRequest request) const {
    // Copied before the request is moved. The order in which arguments are evaluated is
    // unspecified, so reading it within the call could meet a request already moved from.
    const application::Uuid client = request.client;
    return application::prepare_live_control(document, std::move(request), client);
}

void add_live_publication(kui::App& app, PublicationScheduler& scheduler) {
    // The UI thread copies the connections' health; the service thread writes it.
    scheduler.add_recipe(live_area, [](kui::App& a) {
        // The write step owns its snapshot and holds no reference to the application, which lets
        // it run on another thread while the connections go on changing.
        return PreparedPublication{
            .feature = std::string(live_area), .write = [snapshot = snapshot_live_health(a)] {
                return std::expected<Json, std::string>(write_live_health(snapshot));
            }};
    });
    mark_live_health_observation(app, true);
}

// The type of the attached plan selects the commit. A request without a preparation, or with a
// plan of another type, falls through to the error at the end.
UiCommitStep commit_live_control(const application::UiCommitRequest& request, kui::App& app) {
    if (request.prepared) {
        if (auto follow = request.prepared->attached.as<application::FollowPlan>())
            return commit_following(app, *follow);
        if (auto disconnect = request.prepared->attached.as<application::DisconnectPlan>())
            return commit_disconnect(app, *disconnect);
    }
    return UiCommitStep::failed(
        ApplicationError::make(ErrorCode::invalid_arguments, "Missing live control preparation."));
}

namespace {

// Every control but a resume: ready at once, committed in one call.
class ImmediateLivePreparation : public UiPreparation {
  public:
    // Its one step is the validation's first stage.
    std::optional<StepProgress> step_progress() const override {
        return StepProgress{.phase = application::UiStepPhase::validation, .counter = 0};
    }
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window&,
                        kui::App& app) override {
        // Keeps no plan of its own: it is read from the request at commit, whereas the follow and
        // connect preparations are handed a copy when they are staged.
        return commit_live_control(request, app);
    }
};

}  // namespace

void add_live_commit_adapter(kui::App& app) {
    add_ui_feature_adapter(
        app, "live",
        {.staged = [](const application::UiCommitRequest& request)
             -> std::expected<std::unique_ptr<UiPreparation>, ApplicationError> {
            // Null both when the request carries no preparation and when its plan is of another
            // kind, so the tests below need only one check.
            const auto follow = request.prepared
                                    ? request.prepared->attached.as<application::FollowPlan>()
                                    : nullptr;
            // Only the step from "off" to "on" needs the staged preparation. A plan from "on" to
            // "off", or one that keeps the present state, goes to the immediate one.
            if (follow && follow->following && !follow->was_following)
                return std::make_unique<LiveFollowPreparation>(*follow);
            if (const auto connect =
                    request.prepared ? request.prepared->attached.as<application::ConnectCommand>()
                                     : nullptr)
                return std::make_unique<LiveConnectPreparation>(*connect);
            // Also reached without a usable plan; the refusal then comes from commit_live_control
            // and not from staging.
            return std::make_unique<ImmediateLivePreparation>();
        }});
}

}  // namespace kelvanor::desk::live_telemetry
