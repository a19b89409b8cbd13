#pragma once
// Redraw requests from the service side (the scripts feature asks for one after a change to the
// script library) arrive in bursts; each burst costs one refresh of every window. The first
// request of a burst arms a 300 ms wait on the UI thread, requests during the wait join it, and
// a request after the refresh starts the next burst.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "ui-framework/executor.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::milliseconds redraw_coalesce_wait{300};

class RedrawCoalescer : public std::enable_shared_from_this<RedrawCoalescer> {
  public:
    // `refresh_all` runs on the UI thread once per burst.
    static std::shared_ptr<RedrawCoalescer> create(kui::ForegroundExecutor& ui,
                                                   std::function<void()> refresh_all);

    // Any thread; never waits.
    void request();
    // The sending end the service side keeps; it outlives nothing it must not.
    std::function<void()> sender();
    // Later requests and a burst still waiting refresh nothing.
    void close();

    RedrawCoalescer(kui::ForegroundExecutor& ui, std::function<void()> refresh_all);

  private:
    void arm_on_ui_thread();

    kui::ForegroundExecutor* ui_;
    std::function<void()> refresh_all_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> closed_{false};
};

}  // namespace kelvanor::desk
