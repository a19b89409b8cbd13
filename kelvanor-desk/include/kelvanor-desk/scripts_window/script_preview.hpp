#pragma once
// The preview of the script open in the editor, as far as the editor's actions drive it: whether
// a run is in progress or was asked for, its generation (a result of an earlier generation is
// ignored), the retry state and the pane's message. The runtime that prepares the inputs and
// replays the script on the selected outing is plugged in as a ScriptPreviewService global;
// without one a refresh ends at once and a requested run is answered with the service's
// unavailable text. UI thread only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Without a preview service there is nothing a restart would bring back.
inline constexpr std::string_view preview_unavailable_message =
    "Script previews are not available in this version of Kelvanor.";

struct ScriptPreview;

// The run a service is asked to start: its generation and the flag that cancels it.
struct ScriptPreviewRun {
    std::uint64_t generation = 0;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

// What carries previews out. `refresh` prepares the preview's inputs and updates the preview (it
// carries out a requested run) and ends with ScriptPreview::finish_refresh. `run_aggregation`
// starts the aggregation run of the open script in the analysis worker; what it returns is the
// pending worker request, released in the background when the run is cancelled.
struct ScriptPreviewService {
    std::function<void(kui::WeakEntity<ScriptPreview>, kui::App&)> refresh;
    std::function<std::shared_ptr<void>(ScriptPreviewRun, kui::WeakEntity<ScriptPreview>,
                                        kui::App&)>
        run_aggregation;
};

struct ScriptPreview {
    bool aggregation = false;  // the open script is an aggregation script
    bool running = false;
    bool run_requested = false;
    bool retry = false;
    bool refresh_scheduled = false;
    std::uint64_t outstanding_work = 0;  // preparations the pane still waits for
    std::uint64_t run_generation = 0;
    std::string message;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<void> pending_request;

    // Nothing while a refresh is scheduled; otherwise marks one, redraws and starts it.
    void schedule_refresh(kui::Context<ScriptPreview>& cx);
    // Ends the scheduled refresh; without a service, a requested run is answered unavailable.
    void finish_refresh(kui::Context<ScriptPreview>& cx);
    // Cancels the run in flight and starts the aggregation run, or says the service is missing.
    void run_aggregation_preview(kui::Context<ScriptPreview>& cx);
    // Cancels the run in flight: raises its flag, moves the generation on, clears the running and
    // retry states and the message, and releases the pending request in the background.
    void cancel_run(kui::Context<ScriptPreview>& cx);
    bool busy() const { return running || outstanding_work > 0; }
};

}  // namespace kelvanor::desk
