/*
 * Answers queued widget reads on the app's foreground, one at a time and in the order they are
 * popped. The queue's wake callback posts look, which keeps the current request in held_ while
 * serve decides between an answer, a refusal and waiting. When serve has to wait, the request
 * stays held and schedule_look arranges another try.
 */
#include "kelvanor-desk/widgets/widget_read_pump.hpp"

#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/ui_step_admission.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;

std::unexpected<ApplicationError> refusal(ErrorCode code, std::string_view message) {
    return std::unexpected(ApplicationError::make(code, message));
}

// A system clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
std::uint64_t unix_ms_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Zero when the app has no SelectionRevision; a counter standing at zero reads the same.
std::uint64_t selection_revision(const kui::App& app) {
    const auto* revision = app.try_global<SelectionRevision>();
    return revision ? revision->counter->load() : 0;
}

}  // namespace

// The callback holds the pump weakly, so the returned pointer keeps it alive and a wake after its
// end does nothing. The foreground is held by plain address and must outlive the callback's use.
std::shared_ptr<WidgetReadPump> WidgetReadPump::start(kui::App& app, WidgetReadPumpLinks links) {
    std::shared_ptr<WidgetReadPump> pump(new WidgetReadPump(app, links));
    links.queue->wake_pump = [weak = std::weak_ptr(pump), ui = &app.foreground()] {
        ui->post([weak] {
            if (auto pump = weak.lock())
                pump->look();
        });
    };
    return pump;
}

// Keeps at most one delayed look pending, however often it is asked. A wake from the queue does
// not pass through here and may run look sooner.
void WidgetReadPump::schedule_look(std::chrono::milliseconds delay) {
    if (look_scheduled_)
        return;
    look_scheduled_ = true;
    app_->foreground().post_after(delay, [weak = weak_from_this()] {
        if (auto pump = weak.lock()) {
            // Cleared before look runs, because look may need to schedule again; with the flag
            // still set that request would be ignored and the held read would wait for the next
            // wake.
            pump->look_scheduled_ = false;
            pump->look();
        }
    });
}

void WidgetReadPump::look() {
    while (true) {
        // A read left over from an earlier look goes first; popping over it would lose its
        // request.
        if (!held_) {
            held_ = links_.queue->requests.try_pop();
            if (!held_)
                return;
        }
        // Nobody waits for an abandoned read, so it is dropped without using a UI step.
        if (!held_->reply->abandoned()) {
            std::optional<WidgetReadReply> answer = serve(*held_);
            if (!answer) {
                schedule_look(widget_read_pacing_wait);
                return;
            }
            held_->reply->answer(std::move(*answer));
        }
        held_.reset();
    }
}

// An empty result means "not yet" and comes only from the pacing check; a refusal is a full
// answer. The deadline is tested again on each try, so a read held back by pacing ends as busy at
// the first look after it.
std::optional<WidgetReadReply> WidgetReadPump::serve(const QueuedWidgetRead& queued) {
    // Access comes first: a disabled assistant is told so even after its deadline.
    if (!links_.tracker->assistant_admitted())
        return refusal(ErrorCode::disabled, "Assistant access was disabled.");
    if (WidgetReadClock::now() >= queued.deadline) {
        ApplicationError busy = ApplicationError::make(
            ErrorCode::busy,
            "Interaction or rendering kept the UI busy; the widget was not read. Retry shortly.");
        busy.retry_after_ms = widget_read_retry_after_ms;
        return std::unexpected(std::move(busy));
    }
    if (!ui_step_allowed(*app_, *links_.tracker, StepWork::assistant))
        return std::nullopt;
    const auto started = WidgetReadClock::now();
    auto stepped = app_->update_window(links_.main_window, [&](kui::Window& window, kui::App& app) {
        return read_open_widget(queued.request, window, app);
    });
    if (!stepped)
        return refusal(ErrorCode::unavailable, "The main window is closed.");
    // The cost counts even when read_open_widget answers with an error, since the step was spent
    // either way.
    links_.tracker->record_step_cost(application::StepKind::preparation,
                                     WidgetReadClock::now() - started);
    WidgetReadReply reply = std::move(*stepped);
    // Only a successful read has a record to stamp; the time and revisions are taken right after
    // it.
    if (reply) {
        reply->computed_at_unix_ms = unix_ms_now();
        reply->workspace_revision = workspace_revision_now(*app_);
        reply->selection_revision = selection_revision(*app_);
    }
    return reply;
}

}  // namespace kelvanor::desk
