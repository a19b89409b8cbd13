#include "kelvanor-desk/files_panel/worker_job_watch.hpp"

#include <chrono>

namespace kelvanor::desk {
namespace {

constexpr std::chrono::milliseconds worker_job_look{100};

void look_again(kui::App& app, std::shared_ptr<WorkerJobTicket::State> state,
                std::function<void()> dropped) {
    app.foreground().post_after(worker_job_look, [&app, state, dropped = std::move(dropped)] {
        // Gone is read first: once the ticket is gone, whether it was answered is final.
        const bool gone = state->gone.load();
        if (state->answered.load())
            return;
        if (!gone)
            return look_again(app, state, dropped);
        dropped();
    });
}

}  // namespace

std::shared_ptr<WorkerJobTicket> watch_worker_job(kui::App& app, std::function<void()> dropped) {
    auto state = std::make_shared<WorkerJobTicket::State>();
    look_again(app, state, std::move(dropped));
    return std::make_shared<WorkerJobTicket>(std::move(state));
}

}  // namespace kelvanor::desk
