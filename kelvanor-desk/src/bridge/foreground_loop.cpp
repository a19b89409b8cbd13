#include "kelvanor-desk/bridge/foreground_loop.hpp"

#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/ui_step_admission.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using Clock = std::chrono::steady_clock;

UiCommitStep failure(ErrorCode code, std::string_view message) {
    return UiCommitStep::failed(ApplicationError::make(code, message));
}

// The workspace as it stands after a change, drawn from the pages: a command prepared right
// after this one reads it under the revision the change moved it to.
void add_page_area_revisions(application::UiCommitReceipt& receipt, kui::App& app) {
    const std::uint64_t revision = workspace_revision_now(app);
    if (revision == 0)
        return;  // the workspace is not published in this program
    receipt.related_revisions.emplace(workspace_area, revision);
    request_workspace_areas(app);
}

// A commit that asks to be tried again (a page the user is editing waits for them) did not
// happen: the gate goes back to pending, so the next attempt may begin it and the requester may
// still cancel meanwhile.
void reopen_commit_gate(application::CommitGate& gate) {
    std::uint8_t committing = application::gate_committing;
    // Only this loop moves a gate from committing, so the exchange cannot miss.
    (void)gate.compare_exchange_strong(committing, application::gate_open);
}

}  // namespace

// The request in hand and how far it got: the adapter once found, the staged preparation and
// whether it may commit.
struct ForegroundCommitLoop::Current {
    application::UiCommitRequest request;
    std::shared_ptr<const UiFeatureAdapter> adapter{};
    std::unique_ptr<UiPreparation> preparation{};
    bool ready = false;
    bool committed = false;
};

std::shared_ptr<ForegroundCommitLoop> ForegroundCommitLoop::create(
    kui::App& app, std::shared_ptr<Requests> requests,
    std::shared_ptr<application::Responsiveness> tracker, kui::WindowHandle main_window) {
    std::shared_ptr<ForegroundCommitLoop> loop(new ForegroundCommitLoop());
    loop->app_ = &app;
    loop->requests_ = std::move(requests);
    loop->tracker_ = std::move(tracker);
    loop->main_window_ = main_window;
    return loop;
}

void ForegroundCommitLoop::wake() {
    app_->foreground().post([weak = weak_from_this()] {
        if (auto loop = weak.lock(); loop && !loop->current_)
            loop->take_next();
    });
}

void ForegroundCommitLoop::after(std::chrono::milliseconds pause,
                                 void (ForegroundCommitLoop::*next)()) {
    app_->foreground().post_after(pause, [weak = weak_from_this(), next] {
        if (auto loop = weak.lock(); loop && !loop->stopped_)
            ((*loop).*next)();
    });
}

void ForegroundCommitLoop::take_next() {
    if (stopped_)
        return;
    auto request = requests_->try_pop();
    if (!request)
        return;
    current_ = std::make_shared<Current>(Current{.request = std::move(*request)});
    attempt();
}

void ForegroundCommitLoop::attempt() {
    Current& current = *current_;
    if (application::is_cancel_requested(*current.request.gate))
        return reply(failure(ErrorCode::cancelled, "Cancelled before commit."));
    if (!tracker_->assistant_admitted())
        return reply(failure(ErrorCode::disabled, "Assistant access was disabled."));
    if (current.preparation && current.preparation->waiting())
        return after(ui_preparation_wait, &ForegroundCommitLoop::attempt);
    if (!ui_step_allowed(*app_, *tracker_, StepWork::assistant))
        return after(ui_commit_retry_pause, &ForegroundCommitLoop::attempt);
    const bool resolved = current.adapter != nullptr;
    const bool counted = !resolved || (current.preparation && !current.ready);
    // A preparation's step is filed under where it stood when the step began.
    const auto progress =
        current.preparation && !current.ready ? current.preparation->step_progress() : std::nullopt;
    std::optional<std::chrono::nanoseconds> work;
    const auto started = Clock::now();
    auto step =
        app_->update_window(main_window_, [this, &work](kui::Window& window, kui::App& app) {
            return attempt_in_window(window, app, work);
        });
    if (!step)
        return reply(failure(ErrorCode::cancelled, "Window closed"));
    // An attempt that the modal guard turned back did no work: the job, the step costs and
    // the UI timing count none.
    if (work) {
        const auto total = Clock::now() - started;
        application::record_command_ui_step(*current.request.timing, total, counted);
        tracker_->record_step_cost(
            counted ? application::StepKind::preparation : application::StepKind::commit, total);
        record_ui_phase(!resolved ? application::UiStepPhase::factory
                        : counted ? std::optional<application::UiStepPhase>{}
                                  : application::UiStepPhase::commit,
                        *work, total);
        if (progress)
            tracker_->ui_steps.record(progress->phase, progress->counter, *work, total);
    }
    if (!step->is_final())
        return after(ui_commit_retry_pause, &ForegroundCommitLoop::attempt);
    if (step->revision_after)
        step->receipt.revision = step->revision_after(*app_);
    if (step->kind == UiCommitStep::Kind::committed && step->receipt.changed) {
        // Asking the changed page areas to be published again is the commit's invalidation.
        const auto invalidating = Clock::now();
        add_page_area_revisions(step->receipt, *app_);
        const auto invalidation = Clock::now() - invalidating;
        record_ui_phase(application::UiStepPhase::commit_invalidation, invalidation, invalidation);
    }
    reply(std::move(*step));
}

UiCommitStep ForegroundCommitLoop::attempt_in_window(
    kui::Window& window, kui::App& app, std::optional<std::chrono::nanoseconds>& work) {
    const auto& request = current_->request;
    if (const UiModalGuard* guard = find_ui_modal_guard(app, request.feature)) {
        const bool blocked = !(*guard)(window, app);
        application::set_waiting_for_dialog(*request.timing, blocked);
        if (blocked)
            return UiCommitStep::retry();
    }
    const auto started = Clock::now();
    UiCommitStep step = execute(window, app);
    window.refresh();
    work = Clock::now() - started;
    return step;
}

UiCommitStep ForegroundCommitLoop::execute(kui::Window& window, kui::App& app) {
    Current& current = *current_;
    if (!current.adapter) {
        auto adapter = find_ui_feature_adapter(app, current.request.feature);
        if (!adapter)
            return failure(ErrorCode::not_found, "This feature has no native adapter.");
        if (adapter->staged) {
            auto preparation = adapter->staged(current.request);
            if (!preparation)
                return UiCommitStep::failed(std::move(preparation.error()));
            current.preparation = std::move(*preparation);
        }
        current.adapter = std::move(adapter);
        return UiCommitStep::retry();
    }
    if (current.preparation && !current.ready) {
        auto advanced = current.preparation->advance(window, app);
        if (advanced.final)
            return std::move(*advanced.final);
        current.ready = advanced.ready;
        return UiCommitStep::retry();
    }
    if (!application::try_begin_commit(*current.request.gate))
        return failure(ErrorCode::cancelled, "Cancelled before commit.");
    UiCommitStep step = current.preparation
                            ? current.preparation->commit(current.request, window, app)
                            : current.adapter->native(current.request, window, app);
    if (!step.is_final())
        reopen_commit_gate(*current.request.gate);
    return step;
}

void ForegroundCommitLoop::reply(UiCommitStep step) {
    Current& current = *current_;
    current.committed = step.kind == UiCommitStep::Kind::committed;
    if (current.preparation)
        current.preparation->on_replied();
    application::UiCommitResult result =
        step.kind == UiCommitStep::Kind::committed
            ? application::UiCommitResult(step.receipt)
            : application::UiCommitResult(std::unexpected(std::move(*step.error)));
    // A requester that has gone leaves a closed or full reply: the answer is dropped.
    (void)current.request.reply->try_push(result);
    follow_up();
}

void ForegroundCommitLoop::follow_up() {
    UiPreparation* preparation = current_->preparation.get();
    if (preparation == nullptr || !preparation->has_steps())
        return finish();
    if (!ui_step_allowed(*app_, *tracker_, StepWork::background))
        return after(ui_commit_retry_pause, &ForegroundCommitLoop::follow_up);
    // Follow-up steps give way to a publication the assistant waits for.
    if (tracker_->assistant_access_enabled.load() && publication_waiting(*app_))
        return after(ui_commit_retry_pause, &ForegroundCommitLoop::follow_up);
    const std::uint16_t location = preparation->retirement_location();
    std::chrono::nanoseconds work{};
    const auto started = Clock::now();
    auto ran =
        app_->update_window(main_window_, [preparation, &work](kui::Window& window, kui::App& app) {
            const auto step_started = Clock::now();
            preparation->run_step(app);
            window.refresh();
            work = Clock::now() - step_started;
        });
    if (!ran) {
        // The main window has gone: the step runs all the same, without it, and the windows
        // still open (video, scripts) draw what it changed.
        const auto step_started = Clock::now();
        preparation->run_step(*app_);
        app_->refresh_windows();
        work = Clock::now() - step_started;
    }
    const auto total = Clock::now() - started;
    tracker_->record_step_cost(application::StepKind::retirement, total);
    tracker_->ui_steps.record(application::UiStepPhase::retirement, location, work, total);
    after(ui_commit_retry_pause, &ForegroundCommitLoop::follow_up);
}

// The UI timing the diagnostics list by phase: the adapter's resolution, the commit attempts and
// the follow-up steps after the reply. A preparation's steps are filed under the progress it
// reports.
void ForegroundCommitLoop::record_ui_phase(std::optional<application::UiStepPhase> phase,
                                           std::chrono::nanoseconds work,
                                           std::chrono::nanoseconds total) {
    if (phase)
        tracker_->ui_steps.record(*phase, 0, work, total);
}

void ForegroundCommitLoop::finish() {
    // The preparation goes here, on the UI thread it belongs to, after its follow-up steps; one
    // that did not commit stops the background work it started as it goes. The request's
    // command and job records are released off the UI thread.
    if (current_->preparation && !current_->committed)
        current_->preparation->cancel();
    current_->preparation.reset();
    drop_in_background(std::move(current_->request), *app_);
    current_.reset();
    // The next request, on a later turn of the loop so that one turn does one request's work.
    app_->foreground().post([weak = weak_from_this()] {
        if (auto loop = weak.lock(); loop && !loop->current_)
            loop->take_next();
    });
}

}  // namespace kelvanor::desk
