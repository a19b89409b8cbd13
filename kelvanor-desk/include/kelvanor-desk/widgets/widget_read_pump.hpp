#pragma once
// The UI thread's side of the widget data reads: it takes the queued requests one at a time, in
// queue order, and reads each widget in one update of the main window when the responsiveness
// tracker allows an assistant step. Before that it checks, in order: the requester still waits
// (else the request is dropped unread), assistant access is on ("Assistant access was
// disabled."), the deadline has not passed ("Interaction or rendering kept the UI busy; the
// widget was not read. Retry shortly."). While the tracker holds assistant steps back the pump
// looks again every 25 ms and leaves the thread free meanwhile. A read snapshot is stamped with
// the workspace and selection revisions and the wall clock taken right after the step.

#include <memory>
#include <optional>

#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-desk/widgets/widget_read_queue.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::milliseconds widget_read_pacing_wait{25};

struct WidgetReadPumpLinks {
    std::shared_ptr<WidgetReadQueue> queue;
    kui::WindowHandle main_window{};
    std::shared_ptr<application::Responsiveness> tracker;
};

class WidgetReadPump : public std::enable_shared_from_this<WidgetReadPump> {
  public:
    // Sets the queue's wake-up to post a look at it on the UI thread.
    static std::shared_ptr<WidgetReadPump> start(kui::App& app, WidgetReadPumpLinks links);

    // Serves every request that can be served now.
    void look();

  private:
    WidgetReadPump(kui::App& app, WidgetReadPumpLinks links)
        : app_(&app), links_(std::move(links)) {}
    void schedule_look(std::chrono::milliseconds delay);
    // The answer to the held request, or none when the tracker wants it to wait.
    std::optional<WidgetReadReply> serve(const QueuedWidgetRead& queued);

    kui::App* app_;
    WidgetReadPumpLinks links_;
    std::optional<QueuedWidgetRead> held_;
    bool look_scheduled_ = false;
};

}  // namespace kelvanor::desk
