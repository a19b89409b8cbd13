#pragma once
// The preview pane of the math channel editor: it replays the open script on the selected outing
// through the preview service and shows what the run gave. While a run is in flight the pane
// reads "Waiting for preview…"; a run that failed leaves its message and asks for a retry. A
// result of a run that was cancelled or overtaken is ignored, by its run generation.
//
// UI thread only; the service prepares inputs and runs scripts elsewhere and reports back here.

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace kelvanor::desk {

inline constexpr const char* preview_waiting_text = "Waiting for preview…";
inline constexpr const char* preview_unavailable_text =
    "The preview service is unavailable. Restart Kelvanor and try again.";

struct PreviewRunRequest {
    std::uint64_t generation = 0;
    bool aggregation = false;  // the aggregation run over the selected outing's laps
    std::shared_ptr<const std::atomic<bool>> cancelled;
};

// What a run gave: the pane's summary of it, or the message of its failure.
using PreviewRunOutcome = std::expected<std::string, std::string>;
using PreviewRunDone = std::function<void(PreviewRunOutcome outcome, kui::App& app)>;
// The worker request a run holds while it is pending; released off the UI thread.
using PendingPreviewRequest = std::shared_ptr<void>;

class PreviewService {
  public:
    virtual ~PreviewService() = default;
    virtual bool available() const = 0;
    // Prepares the preview's inputs in the background; `ready` runs later on the UI thread.
    virtual void refresh_inputs(std::function<void(kui::App&)> ready, kui::App& app) = 0;
    // Starts a run; `done` runs once, later, on the UI thread unless the request is released
    // first.
    virtual PendingPreviewRequest start_run(const PreviewRunRequest& request, PreviewRunDone done,
                                            kui::App& app) = 0;
};

class ScriptPreview {
  public:
    static kui::Entity<ScriptPreview> create(std::shared_ptr<PreviewService> service,
                                             bool aggregation, kui::App& app);

    bool running = false;
    bool run_requested = false;
    bool retry = false;
    bool aggregation = false;
    // Work of the preview's own (queries of an aggregate page) still out; no run starts meanwhile.
    std::size_t outstanding_work = 0;
    std::uint64_t run_generation = 0;
    std::string message;
    std::string summary;  // what the last run gave

    bool refresh_scheduled() const { return refresh_scheduled_; }

    // Nothing while a refresh is scheduled; else prepares the inputs again, then runs the
    // script when a run was requested.
    void schedule_refresh(kui::Context<ScriptPreview>& cx);
    // Cancels a run in flight and starts the aggregation run, unless the service is missing.
    void run_aggregation_preview(kui::Context<ScriptPreview>& cx);
    // Drops the run in flight: its result will be ignored and its worker request released.
    void cancel_run(kui::Context<ScriptPreview>& cx);

    kui::AnyElement render(kui::Window& window, kui::Context<ScriptPreview>& cx);

  private:
    explicit ScriptPreview(std::shared_ptr<PreviewService> service)
        : service_(std::move(service)) {}
    void inputs_refreshed(kui::Context<ScriptPreview>& cx);
    void start_run(kui::Context<ScriptPreview>& cx);
    void finish_run(std::uint64_t generation, PreviewRunOutcome outcome,
                    kui::Context<ScriptPreview>& cx);

    std::shared_ptr<PreviewService> service_;
    bool refresh_scheduled_ = false;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    PendingPreviewRequest pending_;
};

}  // namespace kelvanor::desk
