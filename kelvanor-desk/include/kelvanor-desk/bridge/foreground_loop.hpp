#pragma once
// The one place where the assistant's bounded commits touch the program's state: a loop on the
// UI thread that takes the commit requests the application service queued, one at a time, and
// for each decides when the UI may do the work, commits through the feature's adapter inside
// the main window, answers the requester once and then runs the follow-up steps the commit
// left behind.
//
// The loop never blocks the UI thread: every wait is a timer of the foreground executor. A
// request costs at least an attempt that finds its adapter, one pause and the commit attempt.
// Requests are answered in order:
//   - a cancelled job: cancelled "Cancelled before commit." (the adapter is never called);
//   - assistant access closed: disabled "Assistant access was disabled.";
//   - the main window gone: cancelled "Window closed";
//   - no adapter for the feature: not_found "This feature has no native adapter.";
//   - otherwise the adapter's own answer.

#include <chrono>
#include <memory>
#include <optional>

#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/service/ui_commit.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The pause after a refused admission, a retry and each follow-up step.
inline constexpr std::chrono::milliseconds ui_commit_retry_pause{20};
// The longest wait for a preparation's off-thread work before the loop looks again.
inline constexpr std::chrono::milliseconds ui_preparation_wait{25};

class ForegroundCommitLoop : public std::enable_shared_from_this<ForegroundCommitLoop> {
  public:
    using Requests = application::AsyncQueue<application::UiCommitRequest>;

    static std::shared_ptr<ForegroundCommitLoop> create(
        kui::App& app, std::shared_ptr<Requests> requests,
        std::shared_ptr<application::Responsiveness> tracker, kui::WindowHandle main_window);

    // Safe from any thread: new requests may be waiting. The loop takes the next one when it is
    // idle.
    void wake();
    // UI thread: stops taking requests; the one in hand is not answered (its reply closes).
    void stop() { stopped_ = true; }

  private:
    ForegroundCommitLoop() = default;

    struct Current;
    void take_next();
    void attempt();
    // `work` is what the adapter's call and the redraw it asks for took, without the window's
    // update around them; it stays empty when the feature's modal guard turned the attempt back.
    UiCommitStep attempt_in_window(kui::Window& window, kui::App& app,
                                   std::optional<std::chrono::nanoseconds>& work);
    UiCommitStep execute(kui::Window& window, kui::App& app);
    void reply(UiCommitStep step);
    void follow_up();
    void finish();
    void record_ui_phase(std::optional<application::UiStepPhase> phase,
                         std::chrono::nanoseconds work, std::chrono::nanoseconds total);
    void after(std::chrono::milliseconds pause, void (ForegroundCommitLoop::*next)());

    kui::App* app_ = nullptr;
    std::shared_ptr<Requests> requests_;
    std::shared_ptr<application::Responsiveness> tracker_;
    kui::WindowHandle main_window_{};
    std::shared_ptr<Current> current_;
    bool stopped_ = false;
};

}  // namespace kelvanor::desk
