#pragma once
// SIGTERM and SIGINT end the desktop program the way its Quit does: on the UI thread, with the
// window position and preferences saved, rather than killing it where it stands.

#include <functional>
#include <memory>

namespace kelvanor::desk {

class QuitSignals {
  public:
    // Blocks both signals in this thread and every thread started after it; call before any
    // other thread starts. `on_signal` runs on the signal thread and must only post work.
    explicit QuitSignals(std::function<void()> on_signal);
    // Stops the signal thread; a signal that arrives afterwards is taken by its default action.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kelvanor::desk
