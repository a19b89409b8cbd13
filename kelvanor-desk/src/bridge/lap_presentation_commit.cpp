// The UI side of the assistant's lap presentation commands: a selected lap's colour and manual
// time or distance alignment change while the selection is still the one the command was
// prepared against, the lap still shows what the command started from, and the program's own
// lap there still has the identity the assistant was shown.

#include "kelvanor-desk/bridge/lap_presentation_commit.hpp"

#include <algorithm>

#include "kelvanor-application/features/lap_presentation_feature.hpp"
#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/background_task.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/root/lap_alignment_guard.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace lp = application::records::lap_presentation;

// A presentation change re-lays out one window's plots; more selected laps than this are more
// than one commit re-draws.
constexpr std::size_t presentation_lap_limit = 16;
constexpr std::uint64_t presentation_retry_after_ms = 250;

ApplicationError presentation_moved() {
    return ApplicationError::make(
        ErrorCode::conflict, "The selected lap or its presentation changed during preparation.");
}

// The window and the selection as a presentation change needs them: the main window alone, and
// the lap still selected where the change found it.
std::optional<ApplicationError> presentation_scope_refusal(std::size_t position,
                                                           std::size_t selected,
                                                           const kui::App& app) {
    // The presentation lives in the main window's plots: with it gone there is nothing to change.
    const auto* bridge = app.try_global<ApplicationBridge>();
    const auto open = app.windows();
    if (bridge != nullptr && std::ranges::find(open, bridge->main_window) == open.end())
        return ApplicationError::make(ErrorCode::conflict, "The main window was closed.");
    if (open.size() != 1)
        return ApplicationError::retry_later(
            ErrorCode::busy,
            "Close secondary windows before changing lap presentation through an assistant.",
            presentation_retry_after_ms);
    if (selected > presentation_lap_limit)
        return ApplicationError::make(ErrorCode::limit_exceeded,
                                      "Presentation changes support at most 16 selected laps.");
    if (position >= selected)
        return ApplicationError::make(ErrorCode::conflict, "The lap is no longer selected.");
    return std::nullopt;
}

std::uint64_t selection_revision(const kui::App& app) {
    const auto* revision = app.try_global<SelectionRevision>();
    return revision ? revision->counter->load() : 0;
}

// The whole presentation must be as it was planned, not only the fields the change sets: a
// colour chosen against offsets that have since moved is no longer the change that was asked.
bool still_holds(const SelectedLapEntry& entry, const lp::Edit& edit) {
    return entry.color_index == edit.before.color_index &&
           entry.time_offset_seconds == edit.before.time_offset_seconds &&
           entry.distance_offset_meters == edit.before.distance_offset_meters;
}

constexpr const char* native_lap_moved_message =
    "The native lap no longer matches the published identity.";
constexpr const char* unverified_message = "Presentation identity verification is incomplete.";

// The program's own lap at the change's place is found again by its published identity before
// anything changes: what that identity is worked out from is read on the UI thread, the digests
// are taken on the background pool, and the change waits for the answer in later steps.
class LapPresentationCommit final : public UiPreparation {
  public:
    LapPresentationCommit(std::shared_ptr<const application::LapPresentationCommand> command,
                          lp::Edit edit)
        : command_(std::move(command)), edit_(std::move(edit)) {}

    bool waiting() const override { return verification_ && !verification_->completed(); }
    void cancel() override { verification_.reset(); }

    Advance advance(kui::Window&, kui::App& app) override {
        if (auto refusal = check(app))
            return {.final = UiCommitStep::failed(std::move(*refusal))};
        if (verified_)
            return {.ready = true};
        if (!verification_) {
            start_verification(app);
            return {};
        }
        auto answer = verification_->try_take();
        if (!answer && answer.error() == BackgroundPoll::empty)
            return {};
        verification_.reset();
        if (!answer)
            return {.final = UiCommitStep::failed(
                        ApplicationError::make(ErrorCode::conflict, unverified_message))};
        if (!*answer)
            return {.final = UiCommitStep::failed(
                        ApplicationError::make(ErrorCode::conflict, native_lap_moved_message))};
        verified_ = true;
        return {.ready = true};
    }

    UiCommitStep commit(const application::UiCommitRequest&, kui::Window&, kui::App& app) override {
        if (auto refusal = check(app))
            return UiCommitStep::failed(std::move(*refusal));
        if (!verified_)
            return UiCommitStep::failed(
                ApplicationError::make(ErrorCode::conflict, unverified_message));
        if (!lap_)
            return UiCommitStep::failed(
                ApplicationError::make(ErrorCode::conflict, "Missing selected lap."));
        std::expected<bool, ApplicationError> changed = false;
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& state, SelectionContext& cx) {
                       changed = apply_presentation(state, cx, *lap_, edit_.patch);
                   });
        if (!changed)
            return UiCommitStep::failed(std::move(changed.error()));
        return UiCommitStep::committed(*changed, selection_revision);
    }

  private:
    // What must still hold before every step and the commit: the selection and layout the
    // change was prepared against, the main window alone, and the lap at its place showing what
    // the change started from (and, once it is known, the same lap).
    std::optional<ApplicationError> check(const kui::App& app) const {
        const auto* laps = app.try_global<SelectedLapsEntity>();
        if (laps == nullptr)
            return ApplicationError::make(ErrorCode::unavailable, "The workspace closed.");
        if (const auto current = selection_revision(app); current != command_->selection_revision)
            return ApplicationError::revision_conflict(command_->selection_revision, current);
        if (auto guard =
                root::check_lap_alignment_guard(command_->layout_revision, edit_.patch, app);
            !guard)
            return std::move(guard.error());
        const auto& entries = laps->entity.read(app).entries;
        if (auto refusal = presentation_scope_refusal(command_->position, entries.size(), app))
            return refusal;
        const SelectedLapEntry& entry = entries[command_->position];
        if (!still_holds(entry, edit_) || (lap_ && entry.lap.id() != *lap_))
            return presentation_moved();
        return std::nullopt;
    }

    void start_verification(kui::App& app) {
        const LapHandle lap =
            app.global<SelectedLapsEntity>().entity.read(app).entries[command_->position].lap;
        lap_ = lap.id();
        const auto* resolver = app.try_global<LapIdentityResolver>();
        DeferredIdentity identity =
            resolver && resolver->defer ? resolver->defer(app, lap) : DeferredIdentity{};
        // The bridge counts the verification among its running background work until it ends.
        std::shared_ptr<std::atomic<std::uint64_t>> running;
        if (const auto* bridge = app.try_global<ApplicationBridge>();
            bridge && bridge->running_background_work) {
            running = bridge->running_background_work;
            running->fetch_add(1);
        }
        verification_.emplace(BackgroundTask<bool>::spawn(
            app.background(),
            [identity = std::move(identity), expected = edit_.lap](application::JobToken) {
                return [identity, expected] { return identity && identity().id == expected; };
            },
            [running] {
                if (running)
                    running->fetch_sub(1);
            }));
    }

    std::shared_ptr<const application::LapPresentationCommand> command_;
    lp::Edit edit_;
    // The selected lap's entity, once the verification has started.
    std::optional<kui::EntityId> lap_;
    std::optional<BackgroundTask<bool>> verification_;
    bool verified_ = false;
};

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> prepare_presentation(
    const application::UiCommitRequest& request) {
    auto command = request.prepared
                       ? request.prepared->attached.as<application::LapPresentationCommand>()
                       : nullptr;
    if (!command)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, "Missing presentation preparation."));
    auto edit =
        application::read_value<application::Record<lp::Edit>>(application::Json(command->edit));
    if (!edit)
        return std::unexpected(ApplicationError::make(ErrorCode::internal, edit.error()));
    return std::make_unique<LapPresentationCommit>(std::move(command), std::move(*edit));
}

}  // namespace

void add_lap_presentation_commit_adapter(kui::App& app) {
    if (app.has_global<SelectedLapsEntity>() && app.has_global<SelectionRevision>())
        add_ui_feature_adapter(app, "lap_presentation", {.staged = prepare_presentation});
}

}  // namespace kelvanor::desk
