/*
 * Holds the state of a script preview and takes it through refreshing inputs, running, finishing
 * and cancelling. The service reports back through callbacks that hold the entity weakly, and a
 * generation number ties each outcome to the run that asked for it. Cancelling raises the number,
 * so a late outcome changes nothing.
 */
#include "kelvanor-desk/components/script_preview/script_preview.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/executor.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

kui::Entity<ScriptPreview> ScriptPreview::create(std::shared_ptr<PreviewService> service,
                                                 bool aggregation, kui::App& app) {
    ScriptPreview preview(std::move(service));
    preview.aggregation = aggregation;
    return app.new_entity_with(std::move(preview));
}

void ScriptPreview::schedule_refresh(kui::Context<ScriptPreview>& cx) {
    if (refresh_scheduled_)
        return;
    // Stays set until inputs_refreshed clears it, so calls made in between share one refresh.
    refresh_scheduled_ = true;
    cx.notify();
    auto weak = cx.weak_entity();
    service_->refresh_inputs(
        [weak](kui::App& app) {
            (void)app.update(weak, [](ScriptPreview& p, kui::Context<ScriptPreview>& c) {
                p.inputs_refreshed(c);
            });
        },
        cx.app());
}

void ScriptPreview::inputs_refreshed(kui::Context<ScriptPreview>& cx) {
    refresh_scheduled_ = false;
    // Reads and clears the request in one step, so one request leads to one run and later
    // refreshes don't repeat it.
    if (std::exchange(run_requested, false)) {
        if (aggregation)
            run_aggregation_preview(cx);
        else
            start_run(cx);
    }
    cx.notify();
}

void ScriptPreview::run_aggregation_preview(kui::Context<ScriptPreview>& cx) {
    // Ends any earlier run first, so that its outcome can't be taken for the new one's.
    cancel_run(cx);
    start_run(cx);
}

void ScriptPreview::start_run(kui::Context<ScriptPreview>& cx) {
    if (!service_->available()) {
        message = preview_unavailable_text;
        cx.notify();
        return;
    }
    running = true;
    message.clear();
    // Copied into the callback: a run started at generation 3 and then cancelled reports with 3
    // while the preview is at 4, and finish_run drops it.
    const std::uint64_t generation = run_generation;
    auto weak = cx.weak_entity();
    pending_ = service_->start_run(
        {.generation = generation, .aggregation = aggregation, .cancelled = cancelled_},
        [weak, generation](PreviewRunOutcome outcome, kui::App& app) {
            (void)app.update(weak, [&](ScriptPreview& p, kui::Context<ScriptPreview>& c) {
                p.finish_run(generation, std::move(outcome), c);
            });
        },
        cx.app());
    cx.notify();
}

void ScriptPreview::finish_run(std::uint64_t generation, PreviewRunOutcome outcome,
                               kui::Context<ScriptPreview>& cx) {
    if (generation != run_generation || !running)
        return;  // a run that was cancelled or overtaken
    running = false;
    pending_.reset();
    if (outcome) {
        summary = std::move(*outcome);
        message.clear();
        retry = false;
    } else {
        // The earlier summary is kept, but render prefers a message that isn't empty, so the
        // failure is what shows.
        message = std::move(outcome.error());
        retry = true;
    }
    cx.notify();
}

void ScriptPreview::cancel_run(kui::Context<ScriptPreview>& cx) {
    retry = false;
    cancelled_->store(true);
    // The old run still shares the old flag, which stays true; clearing that one for reuse would
    // revoke its cancellation.
    cancelled_ = std::make_shared<std::atomic<bool>>(false);  // the next run's own flag
    ++run_generation;
    running = false;
    // The request is handed to the pool to be destroyed there rather than on the UI thread.
    if (pending_)
        cx.app()
            .background()
            .spawn([request = std::move(pending_)]() mutable { request.reset(); })
            .detach();
    pending_.reset();
    message.clear();
    cx.notify();
}

kui::AnyElement ScriptPreview::render(kui::Window&, kui::Context<ScriptPreview>&) {
    // A run in progress hides everything else, then comes a message, then the last summary.
    const std::string shown =
        running ? std::string(preview_waiting_text) : (message.empty() ? summary : message);
    auto pane = kui::div();
    pane.flex().flex_col().size_full().p(kui::rems(8.f / 14));
    if (running || !message.empty())
        pane.text_color(orsolt::ui::design::design_color("muted"));
    pane.child(kui::text(kui::SharedString(shown)));
    return kui::into_any(std::move(pane));
}

}  // namespace kelvanor::desk
