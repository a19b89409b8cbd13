#pragma once
// Times the phases of one structural commit on the UI thread for the responsiveness readings:
// each sample is the time since the previous one (or since the timer started). A program
// without its application bridge (a view drawn on its own) records nothing.

#include <chrono>

#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

class CommitPhaseTimer {
  public:
    explicit CommitPhaseTimer(const kui::App& app) : app_(app) {}

    void record(application::UiStepPhase phase) {
        const auto now = std::chrono::steady_clock::now();
        if (const auto* bridge = app_.try_global<ApplicationBridge>();
            bridge && bridge->responsiveness)
            bridge->responsiveness->record_ui_step(phase, now - mark_);
        mark_ = now;
    }

  private:
    const kui::App& app_;
    std::chrono::steady_clock::time_point mark_ = std::chrono::steady_clock::now();
};

}  // namespace kelvanor::desk
