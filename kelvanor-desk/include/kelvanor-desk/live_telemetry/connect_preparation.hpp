#pragma once
// The assistant's `connect`: one session of one device becomes a new live outing, prepared in
// stages so that nothing shows and nothing subscribes before the commit. The first step takes
// the signed-in cloud's attach context; the next starts a discovery job that has the analysis
// worker list the cloud's live devices with the window's sign-in, makes sure the session is listed
// exactly once, reserves it and starts its attach task behind a gate; then the outing is built
// privately. The commit lists the outing, registers the connection and opens the gate. A
// preparation dropped before its commit cancels the job and the gate, so its attach task never
// subscribes and the session leaves the registry. Every step and the commit check the live
// environment again.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/features/live_connect.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/state/background_task.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/live_telemetry/connect/live_discovery.hpp"
#include "kelvanor-desk/live_telemetry/live_attach.hpp"

namespace kelvanor::desk {
class CloudSession;
}

namespace kelvanor::desk::live_telemetry {

inline constexpr std::size_t connect_connection_limit = 15;
inline constexpr std::size_t connect_outing_limit = 15;
inline constexpr std::size_t connect_loaded_lap_limit = 128;
inline constexpr std::size_t connect_selected_lap_limit = 16;

// What the preparation takes from the signed-in cloud at its first step, and the worker's
// listing at its second.
struct LiveConnectCloud {
    std::shared_ptr<CloudSession> session;
    LiveConnectContext context;
    LiveDiscovery discovery{};
};

// The owner of an attachment's latch. Dropped (or cancelled) unreleased, it abandons the
// latch: an abandoned attachment never subscribes. Only the first of release and cancel counts.
class LiveGateHolder {
  public:
    explicit LiveGateHolder(application::Activation owner) : owner_(std::move(owner)) {}
    LiveGateHolder(const LiveGateHolder&) = delete;
    LiveGateHolder& operator=(const LiveGateHolder&) = delete;
    void release() {
        if (owner_ && owner_->activate() == application::activation_pending)
            released_ = true;
    }
    void cancel() { owner_.reset(); }
    bool released() const { return released_; }

  private:
    std::optional<application::Activation> owner_;
    bool released_ = false;
};

// The discovery job's result: the reserved session's attach handle behind its gate, with the
// origin and name of the outing to build.
struct LiveConnectOutcome {
    LiveAttachHandle handle;
    std::shared_ptr<const LiveOrigin> origin;
    std::string name;
    std::unique_ptr<LiveGateHolder> gate;
    ~LiveConnectOutcome();
    LiveConnectOutcome(LiveAttachHandle h, std::shared_ptr<const LiveOrigin> o, std::string n,
                       std::unique_ptr<LiveGateHolder> g)
        : handle(std::move(h)), origin(std::move(o)), name(std::move(n)), gate(std::move(g)) {}
    LiveConnectOutcome(LiveConnectOutcome&&) = default;
    LiveConnectOutcome& operator=(LiveConnectOutcome&&) = default;
};

// The background job: the listing checked, the session reserved and its gated attach task
// started. Runs on any thread and touches no entity.
std::expected<LiveConnectOutcome, application::ApplicationError> discover_live_session(
    const LiveConnectCloud& cloud, const application::ConnectCommand& command,
    std::shared_ptr<WakeSignal> wake, const CancellationToken& cancelled);

class LiveConnectPreparation : public UiPreparation {
  public:
    explicit LiveConnectPreparation(application::ConnectCommand command);
    ~LiveConnectPreparation() override;

    bool waiting() const override;
    Advance advance(kui::Window& window, kui::App& app) override;
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override;

    // Raises the job's cancellation and cancels the gate of a held outcome.
    void cancel() override;
    // True while an outcome or a built outing is held.
    bool has_remains() const { return outcome_ != nullptr || staged_outing_.has_value(); }
    // Every step is filed as the connect's one validation stage.
    std::optional<StepProgress> step_progress() const override {
        return StepProgress{.phase = application::UiStepPhase::validation, .counter = 0};
    }
    // An uncommitted preparation is taken apart after the reply, one piece per step: the built
    // outing first, then the outcome, each freed off the UI thread.
    bool has_steps() const override { return has_remains(); }
    void run_step(kui::App& app) override;

  private:
    using Discovery = std::expected<LiveConnectOutcome, application::ApplicationError>;
    std::optional<application::ApplicationError> validate(kui::App& app) const;
    std::optional<application::ApplicationError> stage(kui::App& app);

    application::ConnectCommand command_;
    std::optional<LiveConnectCloud> cloud_{};
    std::unique_ptr<LiveConnectOutcome> outcome_{};
    // Raised by a cancel; the discovery job checks it between its steps.
    CancellationToken cancelled_{};
    // The discovery job on the background executor; a result it holds untaken when the
    // preparation is dropped is freed there.
    std::optional<BackgroundTask<Discovery>> job_{};
    std::optional<kui::Entity<LoadedOuting>> staged_outing_{};
    bool staged_ = false;
};

}  // namespace kelvanor::desk::live_telemetry
