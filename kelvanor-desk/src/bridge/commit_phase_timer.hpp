#pragma once
// Times the phases of one structural commit on the UI thread for the responsiveness readings:
// each sample is the time since the previous one (or since the timer started), and a commit
// that reached the root view leaves one sample of its whole time, whether the root view took
// it or refused it. A program without its application bridge (a view drawn on its own)
// records nothing.

#include <chrono>
#include <optional>

#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

class CommitPhaseTimer {
  public:
    explicit CommitPhaseTimer(const kui::App& app) : app_(app) {}
    CommitPhaseTimer(const CommitPhaseTimer&) = delete;
    CommitPhaseTimer& operator=(const CommitPhaseTimer&) = delete;
    ~CommitPhaseTimer() {
        if (whole_at_end_)
            record_whole(*whole_at_end_);
    }

    void record(application::UiStepPhase phase) {
        const auto now = std::chrono::steady_clock::now();
        record_duration(phase, now - mark_);
        mark_ = now;
    }
    // From here on the commit leaves a sample of its whole time under `phase` as it ends,
    // whatever it answers.
    void record_whole_at_end(application::UiStepPhase phase) { whole_at_end_ = phase; }

  private:
    // A sample of the whole commit so far: the time since the timer started.
    void record_whole(application::UiStepPhase phase) {
        record_duration(phase, std::chrono::steady_clock::now() - started_);
    }
    void record_duration(application::UiStepPhase phase, std::chrono::nanoseconds duration) {
        if (const auto* bridge = app_.try_global<ApplicationBridge>();
            bridge && bridge->responsiveness)
            bridge->responsiveness->record_ui_step(phase, duration);
    }

    const kui::App& app_;
    std::optional<application::UiStepPhase> whole_at_end_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point mark_ = started_;
};

}  // namespace kelvanor::desk
