#include "kelvanor-desk/scripts_window/script_preview.hpp"

#include "kelvanor-desk/util/desktop_helpers.hpp"

namespace kelvanor::desk {

void ScriptPreview::schedule_refresh(kui::Context<ScriptPreview>& cx) {
    if (refresh_scheduled)
        return;
    refresh_scheduled = true;
    cx.notify();
    const auto* service = cx.app().try_global<ScriptPreviewService>();
    if (service != nullptr && service->refresh) {
        // The refresh runs once this update has ended: it updates the preview in turn.
        cx.app().defer([refresh = service->refresh, weak = cx.weak_entity()](kui::App& app) {
            refresh(weak, app);
        });
        return;
    }
    cx.app().defer([weak = cx.weak_entity()](kui::App& app) {
        (void)app.update(weak, [](ScriptPreview& preview, kui::Context<ScriptPreview>& c) {
            preview.finish_refresh(c);
        });
    });
}

void ScriptPreview::finish_refresh(kui::Context<ScriptPreview>& cx) {
    refresh_scheduled = false;
    const auto* service = cx.app().try_global<ScriptPreviewService>();
    if (run_requested && (service == nullptr || !service->refresh)) {
        run_requested = false;
        message = std::string(preview_unavailable_message);
    }
    cx.notify();
}

void ScriptPreview::run_aggregation_preview(kui::Context<ScriptPreview>& cx) {
    const auto* service = cx.app().try_global<ScriptPreviewService>();
    if (service == nullptr || !service->run_aggregation) {
        message = std::string(preview_unavailable_message);
        cx.notify();
        return;
    }
    cancel_run(cx);
    running = true;
    pending_request = service->run_aggregation(
        ScriptPreviewRun{.generation = run_generation, .cancelled = cancelled}, cx.weak_entity(),
        cx.app());
    cx.notify();
}

void ScriptPreview::cancel_run(kui::Context<ScriptPreview>& cx) {
    retry = false;
    cancelled->store(true);
    cancelled = std::make_shared<std::atomic<bool>>(false);
    ++run_generation;
    running = false;
    if (pending_request)
        drop_in_background(std::exchange(pending_request, nullptr), cx.app());
    message.clear();
    cx.notify();
}

}  // namespace kelvanor::desk
